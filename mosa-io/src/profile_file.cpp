/*
 * Reads and writes the mosa-profile JSON format, version 1, turning its text into a ProfileReport
 * and back. Reading runs top-down from report_reader, which JsonReader calls with the root object.
 * Each level hands its members to JsonReader::members, which identifies them by their position in
 * a name list. Tiles, samples, steps, metadata entries and exchange activities are each read by
 * the function for that level and appended to their parent's vectors. Writing builds the whole
 * text by hand in one reserved string and checks every text for UTF-8 as it goes. load_profile
 * picks between the columnar form, a memory map whose pages are handed back while parsing, and a
 * read of the whole file.
 */
#include <array>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include <mosa_io/columnar_profile_file.hpp>
#include <mosa_io/file_bytes.hpp>
#include <mosa_io/file_error.hpp>
#include <mosa_io/profile_file.hpp>
#include <mosa_profile/profile_columns.hpp>

#include "json_reading.hpp"
#include "json_text.hpp"
#include "mapped_file.hpp"

namespace mosa_io {
namespace {

using detail::JsonReader;
using detail::MemberPath;
using mosa_package::CycleSample;
using mosa_package::ProfileExchangeActivity;
using mosa_package::ProfileExchangeActivityKind;
using mosa_package::ProfileMetadata;
using mosa_package::ProfileReport;
using mosa_package::ProfileStep;
using mosa_package::ProfileStepKind;
using mosa_package::TileProfile;
using simdjson::ondemand::value;

// read_format and read_version check against these two constants. The header that format_profile
// writes repeats them as a literal, so a change here has to be made there as well.
constexpr std::string_view format_name = "mosa-profile";
constexpr std::uint64_t format_version = 1;

// Names in the order of the enumerators.
constexpr std::array<std::string_view, 4> step_kind_names{"Exchange", "Compute", "Synchronization",
                                                          "Idle"};
// The reader casts the index that choice returns straight to the enumeration, and the writer
// indexes these arrays with the enumerator. Both directions therefore rely on the same order.
constexpr std::array<std::string_view, 3> activity_kind_names{"Send", "Receive", "PartnerBusy"};

// Members of each object, in the order the writer writes them.
constexpr std::array<std::string_view, 4> report_members{"format", "version", "clock_hz", "tiles"};
// read_tile tells these two members apart only by whether the index is 0.
constexpr std::array<std::string_view, 2> tile_members{"physical_tile", "samples"};
constexpr std::array<std::string_view, 3> sample_members{"start_cycle", "end_cycle", "step"};
// The switch in read_step is keyed by position in this list. Case 0 is local_index, and the
// default case takes position 8, exchange_event_cycles. Inserting or reordering a name therefore
// means renumbering the cases.
constexpr std::array<std::string_view, 9> step_members{"local_index",
                                                       "phase",
                                                       "epoch",
                                                       "operation",
                                                       "kind",
                                                       "kernel",
                                                       "metadata",
                                                       "exchange_activities",
                                                       "exchange_event_cycles"};
// read_metadata picks the target string by index: 0 for name, and any other index for value.
constexpr std::array<std::string_view, 2> metadata_members{"name", "value"};
constexpr std::array<std::string_view, 5> activity_members{"fanout", "paired", "kind",
                                                           "start_cycle", "end_cycle"};

// Progress is reported at every tile and after this many samples of one tile.
constexpr std::size_t samples_between_reports = 16384;

// ---- reading

ProfileMetadata read_metadata(JsonReader& reader, value& item, const MemberPath& path) {
  // The object's start position, kept so that require_member can report a missing member at it.
  const std::size_t offset = reader.offset_of(item);
  auto object = reader.object(item, path);
  ProfileMetadata metadata;
  // seen records, for each name, whether that member appeared. Both name and value are required,
  // so an entry without either fails once the object has been read.
  const auto seen = reader.members(
      object, path, metadata_members, [&](std::size_t member, value& field, const MemberPath& at) {
        std::string& text = member == 0 ? metadata.name : metadata.value;
        text = reader.text(field, at);
      });
  reader.require_member(seen[0], offset, path, "name");
  reader.require_member(seen[1], offset, path, "value");
  return metadata;
}

ProfileExchangeActivity read_activity(JsonReader& reader, value& item, const MemberPath& path) {
  auto object = reader.object(item, path);
  ProfileExchangeActivity activity;
  // Unlike read_metadata, nothing here checks which members appeared.
  reader.members(
      object, path, activity_members, [&](std::size_t member, value& field, const MemberPath& at) {
        switch (member) {
          case 0:
            activity.fanout = reader.integer<std::uint16_t>(field, at);
            break;
          case 1:
            activity.paired = reader.boolean(field, at);
            break;
          case 2:
            // choice yields the position of the matching name in activity_kind_names, which is
            // cast straight to the enumeration. The quoted list names the accepted values.
            activity.kind = static_cast<ProfileExchangeActivityKind>(reader.choice(
                field, at, activity_kind_names, R"("Send", "Receive" or "PartnerBusy")"));
            break;
          case 3:
            activity.start_cycle = reader.integer<std::uint32_t>(field, at);
            break;
          // Position 4, end_cycle, the last name in activity_members.
          default:
            activity.end_cycle = reader.integer<std::uint32_t>(field, at);
            break;
        }
      });
  return activity;
}

// Appends one item per array element, in document order. items is not cleared first, so the new
// items extend whatever the vector already holds.
template <typename Item, typename ReadItem>
void read_list(JsonReader& reader, value& list, const MemberPath& path, std::vector<Item>& items,
               ReadItem read_item) {
  auto array = reader.array(list, path);
  reader.elements(array, path, [&](value& element, const MemberPath& at, std::size_t) {
    items.push_back(read_item(reader, element, at));
  });
}

// Fills step in place inside the sample being read, instead of returning a new step.
void read_step(JsonReader& reader, value& item, const MemberPath& path, ProfileStep& step) {
  auto object = reader.object(item, path);
  reader.members(object, path, step_members,
                 [&](std::size_t member, value& field, const MemberPath& at) {
                   switch (member) {
                     case 0:
                       step.local_index = reader.integer<std::uint32_t>(field, at);
                       break;
                     case 1:
                       step.phase = reader.integer<std::uint32_t>(field, at);
                       break;
                     case 2:
                       step.epoch = reader.integer<std::uint32_t>(field, at);
                       break;
                     case 3:
                       step.operation = reader.text(field, at);
                       break;
                     case 4:
                       step.kind = static_cast<ProfileStepKind>(
                           reader.choice(field, at, step_kind_names,
                                         R"("Exchange", "Compute", "Synchronization" or "Idle")"));
                       break;
                     case 5:
                       step.kernel = reader.text(field, at);
                       break;
                     case 6:
                       read_list(reader, field, at, step.metadata, read_metadata);
                       break;
                     case 7:
                       read_list(reader, field, at, step.exchange_activities, read_activity);
                       break;
                     // Position 8, exchange_event_cycles.
                     default:
                       step.exchange_event_cycles = reader.integer<std::uint32_t>(field, at);
                       break;
                   }
                 });
}

CycleSample read_sample(JsonReader& reader, value& item, const MemberPath& path) {
  auto object = reader.object(item, path);
  CycleSample sample;
  reader.members(object, path, sample_members,
                 [&](std::size_t member, value& field, const MemberPath& at) {
                   switch (member) {
                     case 0:
                       sample.start_cycle = reader.integer<std::uint32_t>(field, at);
                       break;
                     case 1:
                       sample.end_cycle = reader.integer<std::uint32_t>(field, at);
                       break;
                     default:
                       read_step(reader, field, at, sample.step);
                       break;
                   }
                 });
  return sample;
}

void read_samples(JsonReader& reader, value& list, const MemberPath& path,
                  std::vector<CycleSample>& samples) {
  auto array = reader.array(list, path);
  reader.elements(array, path, [&](value& element, const MemberPath& at, std::size_t index) {
    // A tile of 40000 samples reports at indices 16384 and 32768. This comes on top of the report
    // that read_tile makes at the tile's start, which is why index 0 is skipped.
    if (index > 0 && index % samples_between_reports == 0) reader.report_progress(element);
    samples.push_back(read_sample(reader, element, at));
  });
}

TileProfile read_tile(JsonReader& reader, value& item, const MemberPath& path) {
  // Reports before the tile is read, at the tile element. In load_profile, each reported position
  // is also the point before which mapped pages can be released.
  reader.report_progress(item);
  auto object = reader.object(item, path);
  TileProfile tile;
  reader.members(object, path, tile_members,
                 [&](std::size_t member, value& field, const MemberPath& at) {
                   // Index 0 is physical_tile; any other index is samples.
                   if (member == 0) {
                     tile.physical_tile = reader.integer<std::uint32_t>(field, at);
                   } else {
                     read_samples(reader, field, at, tile.samples);
                   }
                 });
  return tile;
}

void read_format(JsonReader& reader, value& field, const MemberPath& path) {
  std::string_view name;
  // Checked with simdjson directly rather than through JsonReader. A value that is not a string,
  // or any other name, fails, and the error describes what was found.
  if (field.get_string().get(name) != simdjson::SUCCESS || name != format_name) {
    reader.fail(reader.offset_of(field), path, "\"mosa-profile\"", reader.describe(field));
  }
}

void read_version(JsonReader& reader, value& field, const MemberPath& path) {
  std::uint64_t version = 0;
  // A version of 2, or a 1 written as a string, does not come back as the unsigned 1, so it fails.
  if (field.get_uint64().get(version) != simdjson::SUCCESS || version != format_version) {
    reader.fail(reader.offset_of(field), path, std::to_string(format_version),
                reader.describe(field));
  }
}

// The returned lambda holds a reference to report, so report must outlive the read that calls it.
// parse_profile and load_profile both keep it in scope until read_json_text or read_json_document
// returns.
detail::ReadRoot report_reader(ProfileReport& report) {
  return [&report](JsonReader& reader, simdjson::ondemand::object& object, std::size_t offset) {
    const MemberPath root;
    const auto seen = reader.members(
        object, root, report_members, [&](std::size_t member, value& field, const MemberPath& at) {
          switch (member) {
            case 0:
              read_format(reader, field, at);
              break;
            case 1:
              read_version(reader, field, at);
              break;
            case 2:
              report.clock_hz = reader.integer<std::uint64_t>(field, at);
              break;
            // Position 3, tiles.
            default:
              read_list(reader, field, at, report.tiles, read_tile);
              break;
          }
        });
    // Presence is checked only once the whole object has been read. A document lacking format or
    // version therefore fails after its tiles have already been read. clock_hz and tiles are not
    // checked for presence here.
    reader.require_member(seen[0], offset, root, "format");
    reader.require_member(seen[1], offset, root, "version");
  };
}

// ---- writing

// Where a text of the profile stands, turned into its member path only when it cannot be
// written.
struct TextPlace {
  // tile and sample are positions in report.tiles and tile.samples, not physical tile numbers or
  // cycles.
  std::size_t tile = 0;
  std::size_t sample = 0;
  std::string_view member;  // of the step, or of a metadata entry when `metadata` is set
  // Set to the entry's position in step.metadata when the text is that entry's name or value;
  // empty for operation and kernel.
  std::optional<std::size_t> metadata;
};

// For tile 2, sample 5, metadata 0 and member "value", this gives
// tiles[2].samples[5].step.metadata[0].value. Without metadata it gives, for example,
// tiles[2].samples[5].step.kernel.
std::string path_text(const TextPlace& place) {
  std::string path = "tiles[" + std::to_string(place.tile) + "].samples[" +
                     std::to_string(place.sample) + "].step.";
  if (place.metadata) path += "metadata[" + std::to_string(*place.metadata) + "].";
  return path + std::string(place.member);
}

void append_text(std::string& out, std::string_view text, const TextPlace& place) {
  // valid is the length of the valid leading part, so it equals text.size() exactly when the whole
  // text is valid.
  const std::size_t valid = detail::valid_utf8_prefix(text);
  if (valid != text.size()) {
    constexpr char hex[] = "0123456789abcdef";
    // The first bad byte is printed as two lowercase hex digits: 0xC3 gives hex[12] and hex[3],
    // that is "c3". Its position counts bytes from the start of the text.
    const auto byte = static_cast<unsigned char>(text[valid]);
    throw FileError(path_text(place) +
                    ": a text that is not valid UTF-8 cannot be written (byte 0x" + hex[byte >> 4] +
                    hex[byte & 15] + " at position " + std::to_string(valid) + " of the text)");
  }
  detail::append_json_string(out, text);
}

void append_number(std::string& out, std::uint64_t number) {
  // Twenty characters hold the largest uint64_t, 18446744073709551615, so to_chars cannot run out
  // of room here.
  std::array<char, 20> digits{};
  const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), number).ptr;
  out.append(digits.data(), end);
}

// name_and_colon also carries the punctuation that comes before the number. This can be the comma
// between members, the opening brace of an object, or the bracket that closes a list.
void append_member(std::string& out, std::string_view name_and_colon, std::uint64_t number) {
  out += name_and_colon;
  append_number(out, number);
}

void append_step(std::string& out, const ProfileStep& step, std::size_t tile, std::size_t sample) {
  // Builds the TextPlace for a text of this step. metadata is passed only for entry names and
  // values.
  const auto place = [&](std::string_view member, std::optional<std::size_t> metadata = {}) {
    return TextPlace{.tile = tile, .sample = sample, .member = member, .metadata = metadata};
  };
  append_member(out, R"({"local_index":)", step.local_index);
  append_member(out, R"(,"phase":)", step.phase);
  append_member(out, R"(,"epoch":)", step.epoch);
  out += R"(,"operation":)";
  append_text(out, step.operation, place("operation"));
  // Kind names go between literal quotes without escaping, since the listed names are plain ASCII
  // words. at throws std::out_of_range for a kind outside step_kind_names.
  out += R"(,"kind":")";
  out += step_kind_names.at(static_cast<std::size_t>(step.kind));
  out += R"(","kernel":)";
  append_text(out, step.kernel, place("kernel"));
  out += R"(,"metadata":[)";
  for (std::size_t i = 0; i < step.metadata.size(); ++i) {
    const auto& entry = step.metadata[i];
    if (i > 0) out += ',';
    out += R"({"name":)";
    append_text(out, entry.name, place("name", i));
    out += R"(,"value":)";
    append_text(out, entry.value, place("value", i));
    out += '}';
  }
  out += R"(],"exchange_activities":[)";
  for (std::size_t i = 0; i < step.exchange_activities.size(); ++i) {
    const auto& activity = step.exchange_activities[i];
    if (i > 0) out += ',';
    append_member(out, R"({"fanout":)", activity.fanout);
    // paired is written as a JSON literal, inside the same piece of text that opens the kind
    // string.
    out += activity.paired ? R"(,"paired":true,"kind":")" : R"(,"paired":false,"kind":")";
    out += activity_kind_names.at(static_cast<std::size_t>(activity.kind));
    append_member(out, R"(","start_cycle":)", activity.start_cycle);
    append_member(out, R"(,"end_cycle":)", activity.end_cycle);
    out += '}';
  }
  // The leading ] closes exchange_activities before the last member is written.
  append_member(out, R"(],"exchange_event_cycles":)", step.exchange_event_cycles);
  out += '}';
}

// This is only a guess for reserve: fixed amounts per tile and per sample, plus the raw text
// lengths. Escaping or long numbers can outgrow it, and the string then grows as usual. For
// example, one tile with two samples, each with a 10-byte operation, a 5-byte kernel and nothing
// else, gives 128 + 64 + 2 × 271 = 734.
std::size_t estimated_size(const ProfileReport& report) {
  std::size_t size = 128;
  for (const auto& tile : report.tiles) {
    size += 64;
    for (const auto& sample : tile.samples) {
      size += 256 + sample.step.operation.size() + sample.step.kernel.size() +
              64 * sample.step.metadata.size() + 96 * sample.step.exchange_activities.size();
    }
  }
  return size;
}

}  // namespace

ProfileReport parse_profile(std::string_view json, std::string_view source) {
  ProfileReport report;
  detail::read_json_text(source, json, report_reader(report));
  return report;
}

// Each tile and each sample begins on its own line, and the text ends with a newline. Everything
// else is written without spaces, with members in the order of the *_members lists.
std::string format_profile(const ProfileReport& report) {
  std::string out;
  out.reserve(estimated_size(report));
  out += R"({"format":"mosa-profile","version":1,"clock_hz":)";
  append_number(out, report.clock_hz);
  out += R"(,"tiles":[)";
  for (std::size_t t = 0; t < report.tiles.size(); ++t) {
    const TileProfile& tile = report.tiles[t];
    out += t == 0 ? "\n" : ",\n";
    append_member(out, R"({"physical_tile":)", tile.physical_tile);
    out += R"(,"samples":[)";
    for (std::size_t s = 0; s < tile.samples.size(); ++s) {
      const CycleSample& sample = tile.samples[s];
      out += s == 0 ? "\n" : ",\n";
      append_member(out, R"({"start_cycle":)", sample.start_cycle);
      append_member(out, R"(,"end_cycle":)", sample.end_cycle);
      out += R"(,"step":)";
      append_step(out, sample.step, t, s);
      out += '}';
    }
    out += "]}";
  }
  out += "]}\n";
  return out;
}

ProfileReport load_profile(const std::filesystem::path& path, const ProgressCallback& progress) {
  // Columnar files are recognised first and converted into the same ProfileReport.
  if (is_columnar_profile_file(path)) {
    return mosa_profile::report_from_columns(open_columnar_profile(path, progress).columns);
  }
  ProfileReport report;
  // Compressed files are never mapped. They go through read_file_padded below, as does any file
  // that MappedFile::open declines, such as an empty file or a pipe.
  if (path.extension() != ".gz") {
    if (auto mapped = detail::MappedFile::open(path, simdjson::SIMDJSON_PADDING, progress)) {
      // The pages behind the parsing are handed back as it goes: peak memory is the records and
      // the parser's index, not the file on top of them.
      const ProgressCallback release = [&](const LoadProgress& step) {
        mapped->release_before(step.done);
        if (progress) progress(step);
      };
      // mapped outlives the read because both are in this block. The bytes view is followed by the
      // padding that open placed after the file.
      detail::read_json_document(path.string(), mapped->bytes(), report_reader(report), release);
      return report;
    }
  }
  // The returned string ends in SIMDJSON_PADDING extra bytes. The view below leaves them out of
  // the document but keeps them in memory right after it.
  std::string bytes = read_file_padded(path, simdjson::SIMDJSON_PADDING, progress);
  const std::string_view json(bytes.data(), bytes.size() - simdjson::SIMDJSON_PADDING);
  detail::read_json_document(path.string(), json, report_reader(report), progress);
  return report;
}

void save_profile(const ProfileReport& report, const std::filesystem::path& path) {
  std::string json;
  // Formatting finishes before any writing starts. A text that is not valid UTF-8 therefore throws
  // before write_file is reached, and the file at path is left as it was.
  try {
    json = format_profile(report);
  } catch (const FileError& error) {
    // The message then reads, for example, "out.json: tiles[0].samples[3].step.kernel: a text that
    // is not valid UTF-8 ...".
    throw FileError(path.string() + ": " + error.what());
  }
  write_file(path, json);
}

}  // namespace mosa_io
