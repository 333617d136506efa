/*
 * Reads from the backup manifest JSON only the fields that name library files, then turns each
 * book into the archive entries it expects, with their size and hash. Parsing is driven by tables:
 * each record type has a constant array of Field entries, and read_record accepts either an object
 * keyed by those fields or an array holding them in order. expected_entries_from_manifest applies
 * the compatibility rules and then each book's rules, stopping at the first that fails and
 * answering only its message, while parse_manifest_json reports the byte position where parsing
 * stopped.
 */
#include "backup/manifest.h"

#include <algorithm>
#include <bitset>
#include <limits>
#include <set>

#include "base/text_encoding.h"
#include "json/json_cursor.h"
#include "library/file_names.h"
#include "library/image_signatures.h"

namespace lumenpage::backup {

namespace {

using json::JsonCursor;

constexpr const char* kInvalidManifest = "O manifesto do backup não é válido.";
constexpr const char* kIncompatible = "Este arquivo não é um backup compatível do LUMENPAGE.";
constexpr const char* kTooManyBooks = "O backup contém livros demais.";
constexpr const char* kBadBookId =
    "O backup contém um identificador de livro inválido ou duplicado.";
constexpr const char* kBadBookFile = "O backup contém um arquivo de livro inválido.";
constexpr const char* kBadBookHash = "O backup contém um hash de livro inválido.";
constexpr const char* kBadCover = "O backup contém uma capa inválida.";
constexpr const char* kBadCoverPath = "O backup contém um caminho de capa inválido.";

bool read_text(JsonCursor& json, std::string& out) { return json.read_string(out); }

template <typename Unsigned>
bool read_number(JsonCursor& json, Unsigned& out) {
  // The bound is the target type's largest value, so the cast never truncates.
  const auto value = json.read_unsigned(std::numeric_limits<Unsigned>::max());
  if (!value) return false;
  out = static_cast<Unsigned>(*value);
  return true;
}

bool read_optional_text(JsonCursor& json, std::optional<std::string>& out) {
  json.skip_white_space();
  // A value starting with 'n' must be null and leaves the field empty; anything else must be a
  // string.
  if (json.peek() == 'n') {
    out.reset();
    return json.read_null();
  }
  out.emplace();
  return json.read_string(*out);
}

// One field that the host reads of a record: its key, whether the object form may leave it out,
// and how its value is read. A record's table of fields, in order, is the whole of what the host
// knows of that record; the array form holds exactly these fields in this order.
template <typename Record>
struct Field {
  std::string_view key;
  bool optional;
  bool (*read)(JsonCursor&, Record&);
};

// The width of the `seen` bitset; the static_assert below keeps every table within it.
constexpr std::size_t kMostFields = 8;

// Reads one record in either form: an object with each field's key at most once (other keys
// skipped), or an array of the fields in order.
template <typename Record, std::size_t Count>
bool read_record(JsonCursor& json, const std::array<Field<Record>, Count>& fields, Record& record) {
  static_assert(Count <= kMostFields);
  // The array form needs every field, optional ones included: a book array of four values fails
  // when the fifth finds no ','.
  if (json.consume('[')) {
    for (std::size_t i = 0; i < Count; ++i) {
      if (i > 0 && !json.consume(',')) return false;
      if (!fields[i].read(json, record)) return false;
    }
    return json.consume(']');
  }
  if (!json.consume('{')) return false;
  std::bitset<kMostFields> seen;
  // An empty object is accepted here and then fails below unless every field is optional.
  if (!json.consume('}')) {
    std::string key;
    do {
      if (!json.read_string(key) || !json.consume(':')) return false;
      const auto match = std::find_if(fields.begin(), fields.end(),
                                      [&](const Field<Record>& field) { return field.key == key; });
      if (match == fields.end()) {
        // An unknown key's value is skipped whole, whatever its depth.
        if (!json.skip_value()) return false;
        continue;
      }
      const auto index = static_cast<std::size_t>(match - fields.begin());
      // A known key given twice rejects the record rather than letting the later value win.
      if (seen[index]) return false;
      seen[index] = true;
      if (!match->read(json, record)) return false;
    } while (json.consume(','));
    if (!json.consume('}')) return false;
  }
  // Only the object form can leave fields out, and only those marked optional.
  for (std::size_t i = 0; i < Count; ++i) {
    if (!seen[i] && !fields[i].optional) return false;
  }
  return true;
}

// The page's book record carries more fields; these are the ones that name the library's files.
constexpr std::array<Field<BackupBookSummary>, 5> kBookFields{{
    {"id", false,
     [](JsonCursor& json, BackupBookSummary& book) { return read_text(json, book.id); }},
    {"storedPath", false,
     [](JsonCursor& json, BackupBookSummary& book) { return read_text(json, book.stored_path); }},
    {"fileHash", false,
     [](JsonCursor& json, BackupBookSummary& book) { return read_text(json, book.file_hash); }},
    {"fileSize", false,
     [](JsonCursor& json, BackupBookSummary& book) { return read_number(json, book.file_size); }},
    {"coverPath", true,
     [](JsonCursor& json, BackupBookSummary& book) {
       return read_optional_text(json, book.cover_path);
     }},
}};

bool read_books(JsonCursor& json, BackupDataSummary& data) {
  std::vector<BackupBookSummary>& books = data.books;
  books.clear();
  if (!json.consume('[')) return false;
  // An empty books array is valid and yields no entries.
  if (json.consume(']')) return true;
  do {
    books.emplace_back();
    if (!read_record(json, kBookFields, books.back())) return false;
  } while (json.consume(','));
  return json.consume(']');
}

constexpr std::array<Field<BackupDataSummary>, 1> kDataFields{{{"books", false, read_books}}};

constexpr std::array<Field<BackupManifestSummary>, 3> kManifestFields{{
    {"format", false,
     [](JsonCursor& json, BackupManifestSummary& manifest) {
       return read_text(json, manifest.format);
     }},
    {"version", false,
     [](JsonCursor& json, BackupManifestSummary& manifest) {
       return read_number(json, manifest.version);
     }},
    {"data", false,
     [](JsonCursor& json, BackupManifestSummary& manifest) {
       return read_record(json, kDataFields, manifest.data);
     }},
}};

std::string with_forward_slashes(std::string_view path) {
  std::string result(path);
  // Backslashes become slashes so that a path such as "library\\x.epub" matches its expected form.
  std::replace(result.begin(), result.end(), '\\', '/');
  return result;
}

std::optional<std::array<std::uint8_t, 32>> decode_sha256_hex(std::string_view hex) {
  // Exactly 64 hex digits, two per byte; 63 or 65 characters are refused.
  if (hex.size() != 64) return std::nullopt;
  std::array<std::uint8_t, 32> digest{};
  for (std::size_t i = 0; i < 32; ++i) {
    const int high = hex_digit_value(hex[2 * i]);
    const int low = hex_digit_value(hex[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    // The first digit of each pair is the high four bits.
    digest[i] = static_cast<std::uint8_t>(high << 4 | low);
  }
  return digest;
}

// Adds the book's entries, or answers the first rule it breaks.
Status add_book_entries(const BackupBookSummary& book, std::set<std::string>& seen_ids,
                        ExpectedEntries& entries) {
  if (!library::is_book_id(book.id)) return kBadBookId;
  // Ids are compared lower-cased, so "AB" and "ab" count as one duplicate id.
  if (!seen_ids.insert(library::ascii_lower(book.id)).second) return kBadBookId;

  const std::string book_path = "library/" + book.id + ".epub";
  // The stored path must be exactly "library/<id>.epub", built from the id as given.
  if (with_forward_slashes(book.stored_path) != book_path) return kBadBookFile;
  // A zero-byte book is refused, as is one over kMaxBookBytes.
  if (book.file_size < 1 || book.file_size > kMaxBookBytes) return kBadBookFile;
  auto digest = decode_sha256_hex(book.file_hash);
  if (!digest) return kBadBookHash;
  // Entries are keyed by archive path; a book carries its size and digest and is not a cover.
  entries[book_path] = ExpectedBackupEntry{book.file_size, digest, false};

  if (!book.cover_path) return std::nullopt;
  const std::string cover_path = with_forward_slashes(*book.cover_path);
  const auto dot = cover_path.rfind('.');
  if (dot == std::string::npos) return kBadCover;
  // The extension is lower-cased but the path is not, so "library/covers/abc.JPG" fails the
  // comparison against "library/covers/abc.jpg".
  const std::string extension = library::ascii_lower(std::string_view(cover_path).substr(dot + 1));
  if (cover_path != "library/covers/" + book.id + "." + extension ||
      !library::is_cover_extension(extension)) {
    return kBadCoverPath;
  }
  // A cover has no size or hash to check.
  entries[cover_path] = ExpectedBackupEntry{std::nullopt, std::nullopt, true};
  return std::nullopt;
}

}  // namespace

Result<BackupManifestSummary> parse_manifest_json(std::string_view text) {
  // Nothing of the manifest is copied as a tree, so any depth of unknown values is skipped.
  JsonCursor json(text, std::numeric_limits<std::size_t>::max());
  BackupManifestSummary manifest;
  if (!read_record(json, kManifestFields, manifest)) {
    // The byte position is where the cursor stood when the record failed.
    return Error{"invalid manifest JSON near byte " + std::to_string(json.position())};
  }
  json.skip_white_space();
  // Anything other than white space after the manifest object rejects it.
  if (!json.at_end()) {
    return Error{"trailing characters at byte " + std::to_string(json.position())};
  }
  return manifest;
}

Result<ExpectedEntries> expected_entries_from_manifest(std::string_view manifest_json) {
  auto parsed = parse_manifest_json(manifest_json);
  // The parse error's detail is dropped for the message shown to the user.
  if (!parsed) return Error{kInvalidManifest};
  const BackupManifestSummary& manifest = parsed.value();
  // Both must match exactly: the format string and version 1.
  if (manifest.format != "lumenpage-backup" || manifest.version != 1) return Error{kIncompatible};
  // The count is checked before any book's own rules run.
  if (manifest.data.books.size() > kMaxBackupBooks) return Error{kTooManyBooks};

  ExpectedEntries entries;
  std::set<std::string> seen_ids;
  for (const BackupBookSummary& book : manifest.data.books) {
    if (Status failure = add_book_entries(book, seen_ids, entries)) return Error{*failure};
  }
  return entries;
}

}  // namespace lumenpage::backup
