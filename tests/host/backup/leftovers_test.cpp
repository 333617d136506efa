// What a backup removes from its folder before it writes there: the temporary archive and the
// set-aside old backup of a backup whose process has ended, and nothing else.
#include "backup/leftovers.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "backup/commands.h"
#include "backup/file_io.h"
#include "backup_fixture.h"

namespace lumenpage::backup {
namespace {

using namespace testing;  // NOLINT: the fixture helpers

// The id of a child that has ended and been reaped: no process has it (until the system hands it
// out again, which it does only after going round all the others).
pid_t ended_process() {
  // Static, so the fork happens once per test process and every case sees the same ended id.
  static const pid_t pid = [] {
    const pid_t child = ::fork();
    // The child exits through _exit, so it runs no test framework teardown or exit handlers of its
    // own.
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    // Reaped by waitpid, so no zombie keeps the id in use.
    return child;
  }();
  return pid;
}

// The default rest is the fixed clock's nanosecond count followed by attempt 0.
std::string name_of(const char* prefix, const std::string& process,
                    const std::string& rest = "1700000000000000042-0") {
  return std::string(prefix) + "-" + process + "-" + rest;
}

std::string ended(const char* prefix) { return name_of(prefix, std::to_string(ended_process())); }

struct LeftoverEnv {
  TempFolder temp;
  fs::path data = temp.path() / "data";
  fs::path out = temp.path() / "out";
  fs::path elsewhere = temp.path() / "elsewhere";
  // Stored in the environment so the lock stays held until create_local_backup has run; it is
  // released when the environment is destroyed.
  library::File lock;  // a writer's lock held for the whole backup
};

struct LeftoverCase {
  const char* name;
  // Puts one entry into the backup's folder (or below it) and answers its path.
  std::function<fs::path(LeftoverEnv&)> plant;
  // Whether the backup must delete the planted entry; if not, the entry must keep both its kind
  // and its bytes.
  bool removed;
};

fs::path file_named(LeftoverEnv& e, const std::string& name) {
  write_bytes(e.out / name, "half a backup");
  return e.out / name;
}

class BackupLeftovers : public ::testing::TestWithParam<LeftoverCase> {};

TEST_P(BackupLeftovers, TheNextBackupRemovesOnlyAnEndedBackupsOwnFiles) {
  LeftoverEnv env;
  fs::create_directories(env.out);
  fs::create_directories(env.elsewhere);
  // The only file in elsewhere; every case checks that it stays the only one and is unchanged,
  // including the cases that link to it.
  write_bytes(env.elsewhere / "precious", "precious");
  const std::vector<Book> books = {{book_id("a"), epub_bytes(3'000), "png", png_bytes(400)}};
  write_library(env.data, books);
  const fs::path destination = env.out / "b.lumenpage-backup";
  // An existing destination makes the backup set the old file aside as well, so both of its own
  // temporary prefixes are used during each case.
  write_bytes(destination, "old backup");
  const fs::path planted = GetParam().plant(env);
  // Uses symlink_status so that a link is recorded as a link and not as its target.
  const auto kind = fs::symlink_status(planted).type();
  const auto kept = snapshot(planted.parent_path());

  Status failure = create_local_backup(env.data, destination.string(), manifest_for(books));

  ASSERT_FALSE(failure) << *failure;
  EXPECT_TRUE(inspect_local_backup(destination.string()).ok());
  EXPECT_EQ(snapshot(env.elsewhere), (decltype(kept){{"precious", "precious"}}));
  // After a removal, the output folder must hold only the new backup, so the backup's own
  // temporary names must be gone too.
  if (GetParam().removed) {
    EXPECT_EQ(fs::symlink_status(planted).type(), fs::file_type::not_found);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(env.out)) {
      names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"b.lumenpage-backup"});
    return;
  }
  EXPECT_EQ(fs::symlink_status(planted).type(), kind);
  auto now = snapshot(planted.parent_path());
  // The destination is left out of both snapshots, because its bytes change with every successful
  // backup.
  std::erase_if(now, [](const auto& file) { return file.first == "b.lumenpage-backup"; });
  auto before = kept;
  std::erase_if(before, [](const auto& file) { return file.first == "b.lumenpage-backup"; });
  EXPECT_EQ(now, before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BackupLeftovers,
    ::testing::Values(
        LeftoverCase{"ended_writers_archive",
                     [](LeftoverEnv& e) { return file_named(e, ended(kWritingPrefix)); }, true},
        LeftoverCase{"ended_writers_old_backup_set_aside",
                     [](LeftoverEnv& e) { return file_named(e, ended(kSetAsidePrefix)); }, true},
        LeftoverCase{"ended_writers_last_attempt",
                     [](LeftoverEnv& e) {
                       // Attempt 99 is still removed; the attempt_past_99 case shows that 100 is
                       // not.
                       return file_named(
                           e, name_of(kWritingPrefix, std::to_string(ended_process()), "7-99"));
                     },
                     true},
        LeftoverCase{"this_process_runs",
                     [](LeftoverEnv& e) {
                       return file_named(e, name_of(kWritingPrefix, std::to_string(::getpid())));
                     },
                     false},
        LeftoverCase{"another_running_process",
                     [](LeftoverEnv& e) {
                       // The parent of the test process is still running, so its id must not count
                       // as ended.
                       return file_named(e, name_of(kWritingPrefix, std::to_string(::getppid())));
                     },
                     false},
        LeftoverCase{"locked_by_its_writer",
                     [](LeftoverEnv& e) {
                       const fs::path path = file_named(e, ended(kWritingPrefix));
                       // A lock held on a file named after an ended process keeps the file, so the
                       // lock check wins over the process id.
                       e.lock = library::File(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
                       EXPECT_EQ(::flock(e.lock.fd(), LOCK_EX | LOCK_NB), 0);
                       return path;
                     },
                     false},
        LeftoverCase{"name_with_more_after_it",
                     [](LeftoverEnv& e) { return file_named(e, ended(kWritingPrefix) + ".part"); },
                     false},
        LeftoverCase{"name_of_a_restore",
                     [](LeftoverEnv& e) { return file_named(e, ended(".library-restore")); },
                     false},
        LeftoverCase{"name_without_the_dot",
                     [](LeftoverEnv& e) { return file_named(e, ended(kWritingPrefix).substr(1)); },
                     false},
        LeftoverCase{"process_id_not_a_number",
                     [](LeftoverEnv& e) { return file_named(e, name_of(kWritingPrefix, "abc")); },
                     false},
        LeftoverCase{"process_id_with_a_leading_zero",
                     [](LeftoverEnv& e) {
                       // The same ended id with a leading zero is not accepted as a process id.
                       return file_named(
                           e, name_of(kWritingPrefix, "0" + std::to_string(ended_process())));
                     },
                     false},
        LeftoverCase{"process_id_zero",
                     [](LeftoverEnv& e) { return file_named(e, name_of(kWritingPrefix, "0")); },
                     false},
        LeftoverCase{
            "process_id_past_the_largest",
            [](LeftoverEnv& e) { return file_named(e, name_of(kWritingPrefix, "99999999999")); },
            false},
        LeftoverCase{"attempt_past_99",
                     [](LeftoverEnv& e) {
                       return file_named(
                           e, name_of(kWritingPrefix, std::to_string(ended_process()), "7-100"));
                     },
                     false},
        LeftoverCase{"link_to_a_file_elsewhere",
                     [](LeftoverEnv& e) {
                       // A link with an ended writer's name is kept, and the precious file it
                       // points at is untouched.
                       const fs::path link = e.out / ended(kWritingPrefix);
                       fs::create_symlink(e.elsewhere / "precious", link);
                       return link;
                     },
                     false},
        LeftoverCase{"dangling_link",
                     [](LeftoverEnv& e) {
                       const fs::path link = e.out / ended(kSetAsidePrefix);
                       fs::create_symlink(e.elsewhere / "missing", link);
                       return link;
                     },
                     false},
        LeftoverCase{"folder",
                     [](LeftoverEnv& e) {
                       // A folder with the name is kept together with its contents; only regular
                       // files are removed.
                       const fs::path folder = e.out / ended(kWritingPrefix);
                       write_bytes(folder / "inside", "kept");
                       return folder;
                     },
                     false},
        LeftoverCase{"fifo",
                     [](LeftoverEnv& e) {
                       const fs::path fifo = e.out / ended(kWritingPrefix);
                       EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
                       return fifo;
                     },
                     false},
        LeftoverCase{"in_a_folder_below",
                     [](LeftoverEnv& e) {
                       // Only entries directly in the backup's folder are considered, not entries
                       // in folders below it.
                       const fs::path below = e.out / "below" / ended(kWritingPrefix);
                       write_bytes(below, "half a backup");
                       return below;
                     },
                     false}),
    [](const auto& info) { return std::string(info.param.name); });

// hold_while_writing answers a separate file that keeps the lock after the archive handle is
// closed. locked() opens a second descriptor and asks for a non-blocking exclusive flock, which
// fails while the held lock remains. remove_ended_backup_files must keep the file even though its
// name carries an ended process id. Closing the held file releases the lock.
TEST(HoldWhileWriting, KeepsTheArchiveLockedAfterTheWriterHasClosedIt) {
  TempFolder temp;
  const fs::path path = temp.path() / ended(kWritingPrefix);
  auto archive = create_new_file(path);
  ASSERT_TRUE(archive.ok()) << archive.error();
  const auto locked = [&] {
    const library::File other(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
    return ::flock(other.fd(), LOCK_EX | LOCK_NB) != 0;
  };
  library::File held = hold_while_writing(archive.value());
  // Closing the archive itself reports no failure and does not release the lock.
  EXPECT_FALSE(archive.value().close());
  EXPECT_TRUE(locked());
  remove_ended_backup_files(temp.path());
  EXPECT_TRUE(fs::exists(path));
  EXPECT_FALSE(held.close());
  EXPECT_FALSE(locked());
}

}  // namespace
}  // namespace lumenpage::backup
