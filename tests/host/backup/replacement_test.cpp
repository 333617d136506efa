/*
 * Checks that replace_entry and its rename-only fallback, replace_entry_without_exchange, put a
 * fresh file or folder in place of the target. Afterwards the shared folder must hold only
 * "target": with the new contents on success, or the old contents when the fresh entry is missing.
 * The replace_case template binds one of the two functions and the entry kind into a row. Every
 * row compares a snapshot of the folder against a second folder built with the expected result.
 */
#include "backup/replacement.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "backup_fixture.h"

namespace lumenpage::backup {
namespace {

using namespace testing;  // NOLINT: the fixture helpers

// A fresh and an old file or folder in one folder; `replace` puts the fresh one in place.
struct ReplaceCase {
  const char* name;
  // Folder rows build a nested subfolder, so a whole tree must move in one step.
  EntryKind kind;
  bool old_exists;
  bool fresh_exists;  // false: the move into place fails
  // Called with the fresh path, the target path and the folder that holds both.
  std::function<Status(const fs::path& fresh, const fs::path& target, const fs::path& folder)>
      replace;
};

Status with_exchange(const fs::path& fresh, const fs::path& target, const fs::path& folder,
                     EntryKind kind) {
  // The exchange path is given a ".previous" name and the wall clock to make its temporary name.
  return replace_entry(fresh, target, folder, ".previous", kind, system_wall_clock);
}

Status by_renames(const fs::path& fresh, const fs::path& target, const fs::path& folder,
                  EntryKind kind) {
  // The fallback is given a fixed path for the old entry, which must not be left behind
  // afterwards.
  return replace_entry_without_exchange(fresh, target, folder, folder / ".previous-0", kind);
}

void make_entry(const fs::path& path, EntryKind kind, const std::string& content) {
  if (kind == EntryKind::file) {
    write_bytes(path, content);
  } else {
    write_bytes(path / "book.epub", content);
    write_bytes(path / "covers" / "book.png", content + " cover");
  }
}

class ReplaceEntry : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(ReplaceEntry, LeavesTheNewOneOrTheOldOneAndNoOtherName) {
  const ReplaceCase& c = GetParam();
  TempFolder temp;
  const fs::path fresh = temp.path() / ".fresh";
  const fs::path target = temp.path() / "target";
  if (c.old_exists) make_entry(target, c.kind, "old");
  if (c.fresh_exists) make_entry(fresh, c.kind, "new");
  TempFolder expected;
  // The expected tree uses the old content when the fresh entry is missing, because a failed move
  // must leave the old target intact.
  make_entry(expected.path() / "target", c.kind, c.fresh_exists ? "new" : "old");

  Status failure = c.replace(fresh, target, temp.path());

  // A non-empty Status means failure, and that must happen exactly when there was nothing to move.
  EXPECT_EQ(failure.has_value(), !c.fresh_exists);
  if (!c.fresh_exists && !c.old_exists) {
    // With neither entry present, a failed call must create nothing, not even the target.
    EXPECT_TRUE(snapshot(temp.path()).empty());
    return;
  }
  EXPECT_EQ(snapshot(temp.path()), snapshot(expected.path()));
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(temp.path())) {
    names.push_back(entry.path().filename().string());
  }
  // Only one name may remain, so no ".fresh" and no previous name may be left over.
  EXPECT_EQ(names, std::vector<std::string>{"target"});
}

// The function is a template argument, so the lambda needs to capture only kind.
template <Status (*replace)(const fs::path&, const fs::path&, const fs::path&, EntryKind)>
ReplaceCase replace_case(const char* name, EntryKind kind, bool old_exists, bool fresh_exists) {
  return {name, kind, old_exists, fresh_exists,
          [kind](const fs::path& f, const fs::path& t, const fs::path& d) {
            return replace(f, t, d, kind);
          }};
}

// The fallback runs only when an old one stands in the place.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReplaceEntry,
    ::testing::Values(
        replace_case<with_exchange>("exchange_file_over_old", EntryKind::file, true, true),
        replace_case<with_exchange>("exchange_file_into_empty_place", EntryKind::file, false, true),
        replace_case<with_exchange>("exchange_file_missing", EntryKind::file, true, false),
        replace_case<with_exchange>("exchange_folder_over_old", EntryKind::folder, true, true),
        replace_case<with_exchange>("exchange_folder_into_empty_place", EntryKind::folder, false,
                                    true),
        replace_case<with_exchange>("exchange_folder_missing", EntryKind::folder, true, false),
        replace_case<by_renames>("renames_file_over_old", EntryKind::file, true, true),
        replace_case<by_renames>("renames_file_missing", EntryKind::file, true, false),
        replace_case<by_renames>("renames_folder_over_old", EntryKind::folder, true, true),
        replace_case<by_renames>("renames_folder_missing", EntryKind::folder, true, false)),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lumenpage::backup
