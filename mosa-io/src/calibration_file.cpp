/*
 * Reads and writes calibration databases as JSON. Both parse_calibration_database and
 * load_calibration get a root callback from database_reader and hand it to the shared JSON reading
 * helpers. That callback walks the root object and passes the measurements array to
 * read_measurements, which reads each element through read_measurement, read_key and
 * read_dimensions. Each reader checks the database's promises as it reads them and fails with a
 * byte offset and member path. Saving turns the database into JSON with to_json and writes that
 * text through write_file.
 */
#include <array>
#include <cstdint>
#include <string>

#include <mosa_io/calibration_file.hpp>
#include <mosa_io/file_bytes.hpp>
#include <mosa_io/file_error.hpp>
#include <mosa_io/result_json.hpp>

#include "json_reading.hpp"

namespace mosa_io {
namespace {

using detail::JsonReader;
using detail::MemberPath;
using mosa_profile::CalibrationDatabase;
using mosa_profile::CalibrationKey;
using mosa_profile::CalibrationMeasurement;
using simdjson::ondemand::value;

// The position of each name in these lists is the index that the members callback receives, so
// reordering a list changes which switch case handles which member.
constexpr std::array<std::string_view, 5> database_members{"schema_version", "target", "build_id",
                                                           "clock_hz", "measurements"};
constexpr std::array<std::string_view, 6> measurement_members{
    "key", "samples", "minimum_cycles", "median_cycles", "p95_cycles", "maximum_cycles"};
constexpr std::array<std::string_view, 2> key_members{"kernel", "dimensions"};

// Fills `dimensions` from one JSON object of text values. A name that appears a second time fails
// at its opening quote instead of being overwritten or silently dropped.
void read_dimensions(JsonReader& reader, value& field, const MemberPath& path,
                     std::map<std::string, std::string>& dimensions) {
  auto object = reader.object(field, path);
  for (auto result : object) {
    simdjson::ondemand::field member;
    if (std::move(result).get(member) != simdjson::SUCCESS) reader.fail_syntax(path);
    // raw() points just past the key's opening quote in the input, so one byte back is the quote
    // itself, the offset reported for a bad or repeated name.
    const char* quote = member.key().raw() - 1;
    std::string_view name_view;
    if (member.unescaped_key().get(name_view) != simdjson::SUCCESS) {
      reader.fail(reader.offset_of(quote), path, "a member name with valid escapes",
                  reader.token_at(reader.offset_of(quote)));
    }
    std::string name(name_view);
    const MemberPath at = path.member(name);
    if (dimensions.contains(name)) {
      reader.fail(reader.offset_of(quote), at, "each dimension once", "a second \"" + name + "\"");
    }
    dimensions.emplace(std::move(name), reader.text(member.value(), at));
  }
}

CalibrationKey read_key(JsonReader& reader, value& field, const MemberPath& path) {
  const std::size_t offset = reader.offset_of(field);
  auto object = reader.object(field, path);
  CalibrationKey key;
  reader.members(object, path, key_members,
                 [&](std::size_t member, value& item, const MemberPath& at) {
                   if (member == 0) {
                     key.kernel = reader.text(item, at);
                   } else {
                     read_dimensions(reader, item, at, key.dimensions);
                   }
                 });
  // A missing kernel and an empty one both fail here. The offset is the key object's start, since
  // an absent kernel has no member of its own to point at.
  if (key.kernel.empty()) {
    reader.fail(offset, path.member("kernel"), "a non-empty kernel name", "none");
  }
  return key;
}

CalibrationMeasurement read_measurement(JsonReader& reader, value& item, const MemberPath& path) {
  const std::size_t offset = reader.offset_of(item);
  auto object = reader.object(item, path);
  CalibrationMeasurement measurement;
  // Each statistic's offset defaults to the measurement object's start, so a statistic that is
  // absent, and keeps its default, is reported at the object.
  std::array<std::size_t, 4> statistic_offsets{offset, offset, offset, offset};
  reader.members(object, path, measurement_members,
                 [&](std::size_t member, value& field, const MemberPath& at) {
                   // Members 2 to 5 are minimum, median, p95 and maximum, stored at indices 0 to 3
                   // in the order the later ordering check walks.
                   if (member >= 2) statistic_offsets[member - 2] = reader.offset_of(field);
                   switch (member) {
                     case 0:
                       measurement.key = read_key(reader, field, at);
                       break;
                     case 1:
                       measurement.samples = reader.integer<std::uint64_t>(field, at);
                       break;
                     case 2:
                       measurement.minimum_cycles = reader.integer<std::uint32_t>(field, at);
                       break;
                     case 3:
                       measurement.median_cycles = reader.integer<std::uint32_t>(field, at);
                       break;
                     case 4:
                       measurement.p95_cycles = reader.integer<std::uint32_t>(field, at);
                       break;
                     default:
                       measurement.maximum_cycles = reader.integer<std::uint32_t>(field, at);
                       break;
                   }
                 });
  if (measurement.samples == 0) {
    reader.fail(offset, path.member("samples"), "at least 1 sample", "0");
  }
  const std::array<std::uint32_t, 4> statistics{measurement.minimum_cycles,
                                                measurement.median_cycles, measurement.p95_cycles,
                                                measurement.maximum_cycles};
  // Checks each neighbouring pair. For example, median 12 and p95 9 fail at i = 2, at p95's
  // offset, expecting "at least median_cycles (12)" and finding "9". measurement_members[i + 2] is
  // the later statistic's name, and [i + 1] the earlier one's.
  for (std::size_t i = 1; i < statistics.size(); ++i) {
    if (statistics[i] < statistics[i - 1]) {
      reader.fail(statistic_offsets[i], path.member(measurement_members[i + 2]),
                  "at least " + std::string(measurement_members[i + 1]) + " (" +
                      std::to_string(statistics[i - 1]) + ")",
                  std::to_string(statistics[i]));
    }
  }
  return measurement;
}

void read_measurements(JsonReader& reader, value& field, const MemberPath& path,
                       std::vector<CalibrationMeasurement>& measurements) {
  auto array = reader.array(field, path);
  reader.elements(array, path, [&](value& element, const MemberPath& at, std::size_t) {
    const std::size_t offset = reader.offset_of(element);
    CalibrationMeasurement measurement = read_measurement(reader, element, at);
    // Keys must rise strictly by the key's operator<, which also rules out duplicates. The error
    // points at the element's start while its path names the key member.
    if (!measurements.empty() && !(measurements.back().key < measurement.key)) {
      reader.fail(offset, at.member("key"), "a key after the previous measurement's key",
                  measurements.back().key == measurement.key ? "the same key" : "a smaller key");
    }
    measurements.push_back(std::move(measurement));
  });
}

detail::ReadRoot database_reader(CalibrationDatabase& database) {
  return [&database](JsonReader& reader, simdjson::ondemand::object& object, std::size_t offset) {
    const MemberPath root;
    const auto seen = reader.members(
        object, root, database_members,
        [&](std::size_t member, value& field, const MemberPath& at) {
          switch (member) {
            case 0: {
              std::uint64_t version = 0;
              // Only an unsigned integer equal to 1 passes. A negative, fractional or string value
              // fails get_uint64 and is described as found.
              if (field.get_uint64().get(version) != simdjson::SUCCESS || version != 1) {
                reader.fail(reader.offset_of(field), at, "1", reader.describe(field));
              }
              break;
            }
            case 1:
              database.target = reader.text(field, at);
              break;
            case 2:
              database.build_id = reader.text(field, at);
              break;
            case 3:
              database.clock_hz = reader.integer<std::uint64_t>(field, at);
              break;
            default:
              read_measurements(reader, field, at, database.measurements);
              break;
          }
        });
    // seen[0] tells whether schema_version appeared. Every other member is optional and keeps the
    // record's default when absent.
    reader.require_member(seen[0], offset, root, "schema_version");
  };
}

}  // namespace

CalibrationDatabase parse_calibration_database(std::string_view json, std::string_view source) {
  CalibrationDatabase database;
  detail::read_json_text(source, json, database_reader(database));
  return database;
}

CalibrationDatabase load_calibration(const std::filesystem::path& path) {
  // The view stops before the zero padding that read_file_padded appends, so the text holds only
  // the file's bytes while simdjson may read ahead into the padding.
  std::string bytes = read_file_padded(path, simdjson::SIMDJSON_PADDING);
  const std::string_view json(bytes.data(), bytes.size() - simdjson::SIMDJSON_PADDING);
  CalibrationDatabase database;
  detail::read_json_document(path.string(), json, database_reader(database));
  return database;
}

void save_calibration(const CalibrationDatabase& database, const std::filesystem::path& path) {
  std::string json;
  // to_json throws FileError naming a member path for text that is not valid UTF-8. The message is
  // rethrown with the file's path in front, and write_file is never reached, so nothing is
  // written.
  try {
    json = to_json(database);
  } catch (const FileError& error) {
    throw FileError(path.string() + ": " + error.what());
  }
  write_file(path, json);
}

}  // namespace mosa_io
