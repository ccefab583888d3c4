#pragma once

// Pieces shared by the result writers: a map of texts as an object, a list of records as an
// array, a named member written by its record's writer, and a whole document. The calls are
// unqualified: the JsonWriter argument brings every record's mosa_io::write_json into the lookup.

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <mosa_io/json_writer.hpp>

namespace mosa_io::record_json {

inline void write_json(JsonWriter& json, const std::map<std::string, std::string>& map) {
  json.begin_object();
  for (const auto& [name, value] : map) json.member(name, value);
  json.end_object();
}

template <typename Record>
void write_json(JsonWriter& json, const std::vector<Record>& records) {
  json.begin_array();
  for (const Record& record : records) write_json(json, record);
  json.end_array();
}

template <typename Value>
void write_member(JsonWriter& json, std::string_view name, const Value& value) {
  json.key(name);
  write_json(json, value);
}

template <typename Record>
std::string document(const Record& record) {
  JsonWriter json;
  write_json(json, record);
  return std::move(json).text();
}

}  // namespace mosa_io::record_json
