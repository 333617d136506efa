/*
 * Tests the backup and restore commands on real temporary folders: creating a local backup,
 * restoring one into the data folder, reading back an archive's manifest and choosing temporary
 * sibling names. Each parameterized case builds a valid library, lets its setup break exactly one
 * thing, runs the command, and then checks one of two outcomes: the exact error text together with
 * a byte-for-byte unchanged temporary tree, or a result that can be read back. Both outcomes also
 * require that no new temporary names remain. The restore cases build their archive through
 * create_local_backup itself. Cases that must predict temporary names switch to fixed_clock so
 * they can occupy those names beforehand.
 */
#include "backup/commands.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "backup/restore_swap.h"
#include "backup/sibling_paths.h"
#include "backup_fixture.h"

namespace lumenpage::backup {
namespace {

using namespace testing;  // NOLINT: the fixture helpers

// The old and new ids use different prefixes, so a restore that kept any old book would show up
// when the library is compared with the source.
const std::string kOld1 = book_id("01d");
const std::string kOld2 = book_id("02d");
const std::string kNew1 = book_id("a");
const std::string kNew2 = book_id("b");

// 1'700'000'000 seconds and 42 nanoseconds; the ReserveTemporaryPath test shows that this appears
// in names as 1700000000000000042, the seconds times 10^9 plus the nanoseconds.
std::timespec fixed_clock() { return {1'700'000'000, 42}; }
// A negative second count; both clock_before_1970 cases expect the command to fail with this
// clock.
std::timespec clock_before_1970() { return {-5, 0}; }

// The second old book has no cover extension, so the old library holds only one cover file, with
// the extension gif.
std::vector<Book> old_books() {
  return {{kOld1, epub_bytes(500, 'o'), "gif", "GIF89a-old"},
          {kOld2, epub_bytes(700, 'p'), {}, ""}};
}

// Both new books have covers, so by default a restored library must have a covers folder; the
// writer_failure case depends on the second book's 1'200 bytes.
std::vector<Book> new_books() {
  return {{kNew1, epub_bytes(90'000, 'n'), "png", png_bytes(3'000)},
          {kNew2, epub_bytes(1'200, 'm'), "jpeg", jpeg_bytes(800)}};
}

// Occupies every attempt index from 0 to kSiblingAttempts - 1 for the fixed clock's time, so a
// reservation finds no free name only if the case also sets clock to fixed_clock.
void take_all_names(const fs::path& folder, const std::string& prefix) {
  for (int attempt = 0; attempt < kSiblingAttempts; ++attempt) {
    write_bytes(folder / sibling_name(prefix, fixed_clock(), attempt), "taken");
  }
}

// --- create_local_backup -------------------------------------------------------------------

struct CreateEnv {
  // temp must be declared first, because members are initialized in declaration order and the
  // paths below are built from temp.path().
  TempFolder temp;
  fs::path data = temp.path() / "data";
  fs::path out = temp.path() / "out";
  fs::path elsewhere = temp.path() / "elsewhere";
  std::vector<Book> books = new_books();
  std::string destination = (out / "b.lumenpage-backup").string();
  std::string manifest;
  // The real clock by default; cases that need to know the temporary names set fixed_clock.
  WallClock clock = system_wall_clock;
};

struct CreateCase {
  const char* name;
  std::function<void(CreateEnv&)> setup;
  std::string error;  // empty: the backup is written
};

class CreateLocalBackup : public ::testing::TestWithParam<CreateCase> {};

TEST_P(CreateLocalBackup, WritesTheArchiveOrChangesNothing) {
  CreateEnv env;
  fs::create_directories(env.out);
  fs::create_directories(env.elsewhere);
  write_library(env.data, env.books);
  env.manifest = manifest_for(env.books);
  // Setup runs after the valid library and manifest exist, so it can break files, the destination,
  // the manifest or the clock.
  GetParam().setup(env);
  const fs::path parent = fs::path(env.destination).parent_path();
  // Taken after setup, so on failure the comparison covers only what create_local_backup itself
  // did, including any file already at the destination and anything in elsewhere.
  const auto before = snapshot(env.temp.path());
  const auto leftovers_before = leftovers(env.out);

  Status failure = create_local_backup(env.data, env.destination, env.manifest, env.clock);

  // Checked for both outcomes: the writing and set-aside names must be gone whether the backup
  // succeeds or fails.
  EXPECT_EQ(leftovers(env.out), leftovers_before);
  if (!GetParam().error.empty()) {
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(*failure, GetParam().error);
    EXPECT_EQ(snapshot(env.temp.path()), before);
    return;
  }
  ASSERT_FALSE(failure) << *failure;
  // Success is judged by reading the manifest back out of the written archive rather than by
  // comparing raw bytes.
  auto stored = inspect_local_backup(env.destination);
  ASSERT_TRUE(stored.ok()) << stored.error();
  EXPECT_EQ(stored.value(), env.manifest);
}

void remove_library(CreateEnv& env) { fs::remove_all(env.data / "library"); }

// Moves the real folder elsewhere and leaves a directory link at its old path, so the contents
// stay reachable through the link; the cases show the link is refused rather than followed.
void move_to_link(const fs::path& folder, const fs::path& elsewhere) {
  fs::rename(folder, elsewhere);
  fs::create_directory_symlink(elsewhere, folder);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CreateLocalBackup,
    ::testing::Values(
        CreateCase{"new_destination", [](CreateEnv&) {}, ""},
        CreateCase{"existing_file_is_replaced",
                   [](CreateEnv& e) { write_bytes(e.destination, "old backup"); }, ""},
        CreateCase{"extension_in_capitals",
                   [](CreateEnv& e) { e.destination = (e.out / "B.LUMENPAGE-BACKUP").string(); },
                   ""},
        CreateCase{"wrong_extension",
                   [](CreateEnv& e) { e.destination = (e.out / "b.backup").string(); },
                   "O arquivo de destino precisa usar a extensão .lumenpage-backup."},
        CreateCase{"manifest_of_16_mib",
                   [](CreateEnv& e) { e.manifest.resize(kMaxManifestJsonBytes, ' '); }, ""},
        CreateCase{"manifest_one_byte_over_16_mib",
                   [](CreateEnv& e) { e.manifest.resize(kMaxManifestJsonBytes + 1, ' '); },
                   "Os metadados do backup excedem o limite permitido."},
        CreateCase{"manifest_not_a_manifest", [](CreateEnv& e) { e.manifest = "[]"; },
                   "O manifesto do backup não é válido."},
        CreateCase{"no_books_without_library_folder",
                   [](CreateEnv& e) {
                     // With an empty manifest, no library folder is needed at all.
                     remove_library(e);
                     e.manifest = manifest_for({});
                   },
                   ""},
        CreateCase{"books_without_covers_ignore_the_covers_folder",
                   [](CreateEnv& e) {
                     // No book names a cover, so the covers folder, even as a link, is never
                     // opened and the backup succeeds.
                     for (Book& book : e.books) book.cover_extension.reset();
                     e.manifest = manifest_for(e.books);
                     move_to_link(e.data / "library" / "covers", e.elsewhere / "covers");
                   },
                   ""},
        CreateCase{"library_folder_is_a_link",
                   [](CreateEnv& e) { move_to_link(e.data / "library", e.elsewhere / "library"); },
                   "A biblioteca local não é um diretório seguro."},
        CreateCase{"covers_folder_is_a_link",
                   [](CreateEnv& e) {
                     move_to_link(e.data / "library" / "covers", e.elsewhere / "covers");
                   },
                   "A biblioteca local não é um diretório seguro."},
        CreateCase{"library_missing_with_books", remove_library,
                   "No such file or directory (os error 2)"},
        CreateCase{"library_file_is_a_link",
                   [](CreateEnv& e) {
                     // The link points at a real EPUB with the right bytes, so only the file's
                     // kind, not its content, causes the failure.
                     const fs::path book = e.data / "library" / (kNew2 + ".epub");
                     fs::rename(book, e.elsewhere / "book.epub");
                     fs::create_symlink(e.elsewhere / "book.epub", book);
                   },
                   "O backup referencia um item que não é um arquivo regular seguro."},
        CreateCase{"cover_file_is_a_link",
                   [](CreateEnv& e) {
                     const fs::path cover = e.data / "library" / "covers" / (kNew1 + ".png");
                     fs::rename(cover, e.elsewhere / "cover.png");
                     fs::create_symlink(e.elsewhere / "cover.png", cover);
                   },
                   "O backup referencia um item que não é um arquivo regular seguro."},
        CreateCase{"bare_file_name", [](CreateEnv& e) { e.destination = "b.lumenpage-backup"; },
                   "O destino do backup é inválido."},
        CreateCase{"parent_folder_missing",
                   [](CreateEnv& e) {
                     // The parent is never created, so the error text comes from the operating
                     // system.
                     e.destination = (e.temp.path() / "missing" / "b.lumenpage-backup").string();
                   },
                   "No such file or directory (os error 2)"},
        CreateCase{"parent_folder_is_a_link",
                   [](CreateEnv& e) {
                     fs::create_directory_symlink(e.elsewhere, e.out / "link");
                     e.destination = (e.out / "link" / "b.lumenpage-backup").string();
                   },
                   "A pasta escolhida para o backup não é segura."},
        CreateCase{"destination_is_a_directory",
                   [](CreateEnv& e) { fs::create_directory(e.destination); },
                   "O destino do backup não é um arquivo regular seguro."},
        CreateCase{"destination_is_a_link_to_a_file",
                   [](CreateEnv& e) {
                     // The before/after snapshot includes elsewhere, so this also proves the
                     // linked precious file was not overwritten.
                     write_bytes(e.elsewhere / "precious.lumenpage-backup", "precious");
                     fs::create_symlink(e.elsewhere / "precious.lumenpage-backup", e.destination);
                   },
                   "O destino do backup não é um arquivo regular seguro."},
        CreateCase{"destination_is_a_dangling_link",
                   [](CreateEnv& e) {
                     fs::create_symlink(e.elsewhere / "new.lumenpage-backup", e.destination);
                   },
                   "O destino do backup não é um arquivo regular seguro."},
        CreateCase{"writing_name_is_a_dangling_link",
                   [](CreateEnv& e) {
                     // With the fixed clock, attempt 0 of the writing name is predictable; the
                     // link points at a file that does not exist, and the expected EEXIST shows
                     // the archive was not created through the link.
                     e.clock = fixed_clock;
                     fs::create_symlink(
                         e.elsewhere / "through.lumenpage-backup",
                         e.out / sibling_name(".lumenpage-backup-writing", fixed_clock(), 0));
                   },
                   "File exists (os error 17)"},
        CreateCase{"writer_failure_keeps_the_previous_file",
                   [](CreateEnv& e) {
                     // The existing backup must survive a writer that fails partway.
                     write_bytes(e.destination, "old backup");
                     // One byte longer than the 1'200 the manifest was built from, so the writer
                     // sees the book change while it copies.
                     write_bytes(e.data / "library" / (kNew2 + ".epub"), epub_bytes(1'201));
                   },
                   "Um livro mudou enquanto o backup era criado."},
        CreateCase{"all_writing_names_taken",
                   [](CreateEnv& e) {
                     e.clock = fixed_clock;
                     take_all_names(e.out, ".lumenpage-backup-writing");
                   },
                   "Não foi possível reservar um caminho temporário seguro."},
        CreateCase{"all_previous_names_taken",
                   [](CreateEnv& e) {
                     // An existing destination makes the command set the old file aside under the
                     // previous prefix, so filling those names blocks the command even though
                     // writing names are free.
                     e.clock = fixed_clock;
                     write_bytes(e.destination, "old backup");
                     take_all_names(e.out, ".lumenpage-backup-previous");
                   },
                   "Não foi possível reservar um caminho temporário seguro."},
        CreateCase{"clock_before_1970", [](CreateEnv& e) { e.clock = clock_before_1970; },
                   "second time provided was later than self"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- restore_local_backup_files ------------------------------------------------------------

struct RestoreEnv {
  TempFolder temp;
  fs::path data = temp.path() / "data";
  fs::path source = temp.path() / "source";
  fs::path elsewhere = temp.path() / "elsewhere";
  std::vector<Book> archived = new_books();
  // Lives outside the data folder, so the restore reads it as a foreign file.
  std::string archive = (temp.path() / "in.lumenpage-backup").string();
  // The manifest the restore is told to expect; it must equal the archive's stored manifest byte
  // for byte.
  std::string expected;
  WallClock clock = system_wall_clock;
};

// Writes the archive of env.archived through the create command.
void write_archive(RestoreEnv& env) {
  // Clears the source and any earlier archive first, so a case's setup can call this again after
  // changing archived.
  fs::remove_all(env.source);
  write_library(env.source, env.archived);
  fs::remove(env.archive);
  env.expected = manifest_for(env.archived);
  // Uses the three-argument form, so the archive's temporary names come from the default clock and
  // not from env.clock.
  Status failure = create_local_backup(env.source, env.archive, env.expected);
  ASSERT_FALSE(failure) << *failure;
}

struct RestoreCase {
  const char* name;
  std::function<void(RestoreEnv&)> setup;
  std::string error;  // empty: the library is replaced
};

// What the page and the host do together: stage the files, (commit the rows with the record of
// the staging folder), swap; after a failed swap the page puts the old rows back and has the host
// remove the staging folder.
Status restore_library(const RestoreEnv& env) {
  // The staging result is a name relative to the data folder, which is why it is joined onto
  // env.data below.
  auto staging = restore_local_backup_files(env.data, env.archive, env.expected, env.clock);
  if (!staging) return staging.error();
  EXPECT_TRUE(is_staging_name(staging.value())) << staging.value();
  EXPECT_TRUE(fs::is_directory(env.data / staging.value()));
  // On a failed swap, the second call with no staging name removes the staging folder; its own
  // result is ignored, and the unchanged snapshot in the test then shows the cleanup worked.
  if (Status failure = finish_library_restore(env.data, staging.value(), env.clock)) {
    finish_library_restore(env.data, std::nullopt, env.clock);
    return failure;
  }
  return std::nullopt;
}

class RestoreLocalBackupFiles : public ::testing::TestWithParam<RestoreCase> {};

TEST_P(RestoreLocalBackupFiles, ReplacesTheLibraryOrLeavesItAsItWas) {
  RestoreEnv env;
  fs::create_directories(env.elsewhere);
  write_library(env.data, old_books());
  // A sibling of the library that a restore must leave alone.
  write_bytes(env.data / "reader.db", "database");
  write_archive(env);
  GetParam().setup(env);
  // Read after setup, because no_local_data_folder removes the database together with the whole
  // data folder.
  const bool had_database = fs::exists(env.data / "reader.db");
  const auto before = snapshot(env.temp.path());
  const auto leftovers_before = leftovers(env.data);

  Status failure = restore_library(env);

  EXPECT_EQ(leftovers(env.data), leftovers_before);
  if (!GetParam().error.empty()) {
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(*failure, GetParam().error);
    EXPECT_EQ(snapshot(env.temp.path()), before);
    return;
  }
  ASSERT_FALSE(failure) << *failure;
  // The restored library must match the source library file for file, so no old book or old cover
  // may remain.
  EXPECT_EQ(snapshot(env.data / "library"), snapshot(env.source / "library"));
  if (had_database) {
    EXPECT_EQ(read_bytes(env.data / "reader.db"), "database");
  }
  // The covers folder must exist exactly when at least one archived book has a cover extension.
  const bool has_cover = std::any_of(env.archived.begin(), env.archived.end(),
                                     [](const Book& b) { return b.cover_extension.has_value(); });
  EXPECT_EQ(fs::exists(env.data / "library" / "covers"), has_cover);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RestoreLocalBackupFiles,
    ::testing::Values(
        RestoreCase{"replaces_the_current_library", [](RestoreEnv&) {}, ""},
        RestoreCase{"no_current_library", [](RestoreEnv& e) { fs::remove_all(e.data / "library"); },
                    ""},
        RestoreCase{"no_local_data_folder", [](RestoreEnv& e) { fs::remove_all(e.data); }, ""},
        RestoreCase{"backup_without_books",
                    [](RestoreEnv& e) {
                      // An archive with no books at all, rebuilt so that expected matches it.
                      e.archived.clear();
                      write_archive(e);
                    },
                    ""},
        RestoreCase{"books_without_covers",
                    [](RestoreEnv& e) {
                      for (Book& book : e.archived) book.cover_extension.reset();
                      write_archive(e);
                    },
                    ""},
        RestoreCase{"expected_manifest_differs_by_a_blank",
                    [](RestoreEnv& e) { e.expected += " "; },
                    "O arquivo de backup mudou durante a restauração."},
        RestoreCase{"corrupt_archive",
                    [](RestoreEnv& e) {
                      // Flips the lowest bit of the tenth byte from the end without changing the
                      // length, so the archive is judged corrupt rather than incomplete.
                      std::string bytes = read_bytes(e.archive);
                      bytes[bytes.size() - 10] ^= 1;
                      write_bytes(e.archive, bytes);
                    },
                    "Um arquivo do backup está corrompido."},
        RestoreCase{"truncated_archive",
                    [](RestoreEnv& e) {
                      // Dropping only the last byte is enough to be reported as incomplete.
                      std::string bytes = read_bytes(e.archive);
                      write_bytes(e.archive, bytes.substr(0, bytes.size() - 1));
                    },
                    "Um arquivo do backup está incompleto."},
        RestoreCase{"archive_without_the_extension",
                    [](RestoreEnv& e) {
                      fs::rename(e.archive, e.temp.path() / "in.zip");
                      e.archive = (e.temp.path() / "in.zip").string();
                    },
                    "Selecione um arquivo .lumenpage-backup."},
        RestoreCase{"current_library_is_a_link",
                    [](RestoreEnv& e) {
                      // The real library is still reachable through the link, yet the restore
                      // refuses it.
                      fs::rename(e.data / "library", e.elsewhere / "library");
                      fs::create_directory_symlink(e.elsewhere / "library", e.data / "library");
                    },
                    "A biblioteca atual não é um diretório seguro."},
        RestoreCase{"current_library_is_a_file",
                    [](RestoreEnv& e) {
                      fs::remove_all(e.data / "library");
                      write_bytes(e.data / "library", "file");
                    },
                    "A biblioteca atual não é um diretório seguro."},
        RestoreCase{"staging_name_is_a_dangling_link",
                    [](RestoreEnv& e) {
                      // Attempt 0 of the staging name under the fixed clock is a directory link to
                      // a missing target, and the restore stops with EEXIST instead of creating
                      // the folder through it.
                      e.clock = fixed_clock;
                      fs::create_directory_symlink(
                          e.elsewhere / "through",
                          e.data / sibling_name(".library-restore", fixed_clock(), 0));
                    },
                    "File exists (os error 17)"},
        RestoreCase{"all_staging_names_taken",
                    [](RestoreEnv& e) {
                      e.clock = fixed_clock;
                      take_all_names(e.data, ".library-restore");
                    },
                    "Não foi possível reservar um caminho temporário seguro."},
        RestoreCase{"all_previous_names_taken",
                    [](RestoreEnv& e) {
                      // The swap sets the current library aside under this prefix; with all of
                      // those names taken, the staging folder must be removed again.
                      e.clock = fixed_clock;
                      take_all_names(e.data, ".library-previous");
                    },
                    "Não foi possível reservar um caminho temporário seguro."},
        RestoreCase{"clock_before_1970", [](RestoreEnv& e) { e.clock = clock_before_1970; },
                    "second time provided was later than self"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- inspect_local_backup and the sibling names --------------------------------------------

TEST(InspectLocalBackup, AnswersTheStoredManifestAndWritesNothing) {
  RestoreEnv env;
  write_archive(env);
  // Taken after the archive exists, to prove that inspection writes nothing, not even temporary
  // names.
  const auto before = snapshot(env.temp.path());
  auto manifest = inspect_local_backup(env.archive);
  ASSERT_TRUE(manifest.ok()) << manifest.error();
  EXPECT_EQ(manifest.value(), env.expected);
  EXPECT_EQ(snapshot(env.temp.path()), before);
}

// Names are prefix, process id, total nanoseconds and attempt, joined by hyphens; for example
// 1'700'000'000 s and 42 ns give 1700000000000000042.
TEST(ReserveTemporaryPath, JoinsPrefixProcessNanosecondsAndAttempt) {
  TempFolder temp;
  auto first = reserve_temporary_path(temp.path(), ".p", fixed_clock);
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(first.value(),
            temp.path() / (".p-" + std::to_string(::getpid()) + "-1700000000000000042-0"));
  // Attempt 0 is taken by a file and attempt 1 by a directory; both kinds block a name, so the
  // next reservation lands on attempt 2.
  write_bytes(first.value(), "");
  fs::create_directory(temp.path() / sibling_name(".p", fixed_clock(), 1));
  auto third = reserve_temporary_path(temp.path(), ".p", fixed_clock);
  ASSERT_TRUE(third.ok());
  EXPECT_EQ(third.value().filename(), sibling_name(".p", fixed_clock(), 2));
  // Reserving only picks the name; it creates nothing.
  EXPECT_FALSE(fs::exists(third.value()));
  // A time of 0 s and 7 ns gives the nanosecond part 7, followed by attempt 3.
  EXPECT_EQ(sibling_name(".p", {0, 7}, 3), ".p-" + std::to_string(::getpid()) + "-7-3");
}

}  // namespace
}  // namespace lumenpage::backup
