// The real program with a reader.db that it must refuse: exit code 101, the reason on stderr.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "migrations/migrations.h"
#include "platform/services/sql_connection.h"
#include "platform/services/sql_migrator.h"
#include "platform/services/sql_service.h"
#include "support/temp_folder.h"

namespace lumenpage::migrations {
namespace {

namespace fs = std::filesystem;
using lumenpage::testing::read_bytes;
using lumenpage::testing::TempFolder;

// tamper_sql runs directly on a fully migrated reader.db, and reason must appear somewhere in the
// program's stderr.
struct RefusedCase {
  const char* label;
  std::string tamper_sql;
  std::string reason;
};

// The version no migration of this build has: one past the last the build found.
const std::string kFutureVersion = std::to_string(schema_migrations().size() + 1);

class RefusedStart : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedStart, EndsWithCode101BeforeAnyWindow) {
  // Skipped rather than failed when no binary exists at the built-in path.
  const fs::path binary = LUMENPAGE_BINARY;
  if (!fs::exists(binary)) GTEST_SKIP() << "the program is not built: " << binary;

  TempFolder home;
  // The folder the program uses under the HOME and XDG_DATA_HOME set below; the database is first
  // built here with every migration.
  const auto data = home.path() / ".local" / "share" / "com.lumenpage.epubreader";
  {
    // Scoped so this service is gone before a second connection alters the file.
    platform::SqlService service;
    service.add_migrations("sqlite:reader.db", schema_migrations());
    ASSERT_EQ(service.preload({"sqlite:reader.db"}, data), std::nullopt);
  }
  {
    auto db = platform::SqlConnection::open(data / "reader.db", false);
    ASSERT_TRUE(db.ok());
    ASSERT_EQ(db.value()->run_script(GetParam().tamper_sql), std::nullopt);
  }

  const auto err = home.path() / "stderr.txt";
  // HOME and XDG_DATA_HOME point the program at the tampered file. timeout caps a run that does
  // not refuse, and xvfb-run -a gives it a virtual display. stderr goes to a file for the reason
  // and stdout is dropped.
  const std::string command = "env HOME='" + home.path().string() + "' XDG_DATA_HOME='" +
                              (home.path() / ".local" / "share").string() +
                              "' NO_AT_BRIDGE=1 timeout 60 xvfb-run -a '" + binary.string() +
                              "' 2>'" + err.string() + "' >/dev/null";
  const int status = std::system(command.c_str());
  // A run killed by a signal fails here; a run stopped by timeout exits with timeout's code 124,
  // failing the next check.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 101) << read_bytes(err);
  // Matched as a substring, since stderr may hold other lines besides the reason.
  EXPECT_NE(read_bytes(err).find(GetParam().reason), std::string::npos) << read_bytes(err);
}

// changed_text gives version 2 a one-byte checksum that cannot match the one computed from its
// text; unknown_recorded_version records a successful version that no migration of this build has.
INSTANTIATE_TEST_SUITE_P(
    Rows, RefusedStart,
    ::testing::Values(
        RefusedCase{"changed_text",
                    "UPDATE _lumenpage_migrations SET checksum = X'00' WHERE version = 2;",
                    "migration 2 was previously applied but has been modified"},
        RefusedCase{"unknown_recorded_version",
                    "INSERT INTO _lumenpage_migrations (version, description, success, checksum, "
                    "execution_time) VALUES (" +
                        kFutureVersion + ", 'future', TRUE, X'00', 1);",
                    "migration " + kFutureVersion +
                        " was previously applied but is missing in the resolved migrations"}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace lumenpage::migrations
