#pragma once

// Conversions between Python values and the C++ fields of the records, with the errors a Python
// user expects: a value of the wrong type raises TypeError, a number outside the field's range
// raises OverflowError (never a silent wrap), an unknown enumeration text raises ValueError
// listing the valid ones. Every message starts with the path of the value, e.g. "tiles[2]".

#include <algorithm>
#include <concepts>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "records.hpp"

namespace mosa_python {

template <class T>
struct is_vector : std::false_type {};
template <class T>
struct is_vector<std::vector<T>> : std::true_type {};

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

template <class T>
struct is_set : std::false_type {};
template <class T>
struct is_set<std::set<T>> : std::true_type {};

template <class T>
concept record_list = is_vector<T>::value && record<typename T::value_type>;

[[noreturn]] void raise_overflow(const std::string& message);
std::string type_name(py::handle value);

// The text of an enumeration member as the command line spells it: lower case, words joined by
// hyphens. Example: "PartnerBusy" -> "partner-busy".
std::string command_line_text(std::string_view member_name);

template <enumeration E>
std::string valid_texts() {
  std::string names;
  std::string texts;
  for (const auto& [name, value] : Enumeration<E>::members) {
    texts += (texts.empty() ? "\"" : ", \"") + command_line_text(name) + "\"";
    names += (names.empty() ? "" : ", ") + std::string(name);
  }
  return texts + " (or " + names + ")";
}

// Member names and command-line texts both name a member.
template <enumeration E>
E enumeration_from_text(std::string_view text, const std::string& path) {
  for (const auto& [name, value] : Enumeration<E>::members) {
    if (text == name || text == command_line_text(name)) return value;
  }
  throw py::value_error(path + ": expected one of " + valid_texts<E>() + ", found \"" +
                        std::string(text) + "\"");
}

// An unsigned number of T's range from any Python integer (numpy's too); floats are refused.
template <std::unsigned_integral T>
T unsigned_from_python(py::handle value, const std::string& path) {
  if (PyFloat_Check(value.ptr()) || !PyIndex_Check(value.ptr())) {
    throw py::type_error(path + ": expected an integer, found " + type_name(value));
  }
  const auto number = py::reinterpret_steal<py::int_>(PyNumber_Index(value.ptr()));
  if (!number) throw py::error_already_set();
  if (PyObject_RichCompareBool(number.ptr(), py::int_(0).ptr(), Py_LT) == 1) {
    raise_overflow(path + ": " + py::repr(number).cast<std::string>() +
                   " is negative, expected an unsigned number");
  }
  const unsigned long long wide = PyLong_AsUnsignedLongLong(number.ptr());
  if ((wide == static_cast<unsigned long long>(-1) && PyErr_Occurred()) ||
      wide > std::numeric_limits<T>::max()) {
    PyErr_Clear();
    raise_overflow(path + ": " + py::repr(number).cast<std::string>() + " does not fit in " +
                   std::to_string(std::numeric_limits<T>::digits) + " bits");
  }
  return static_cast<T>(wide);
}

// A signed number of T's range from any Python integer; floats are refused.
template <std::signed_integral T>
T signed_from_python(py::handle value, const std::string& path) {
  if (PyFloat_Check(value.ptr()) || !PyIndex_Check(value.ptr())) {
    throw py::type_error(path + ": expected an integer, found " + type_name(value));
  }
  const auto number = py::reinterpret_steal<py::int_>(PyNumber_Index(value.ptr()));
  if (!number) throw py::error_already_set();
  const long long wide = PyLong_AsLongLong(number.ptr());
  if ((wide == -1 && PyErr_Occurred()) || wide < std::numeric_limits<T>::min() ||
      wide > std::numeric_limits<T>::max()) {
    PyErr_Clear();
    raise_overflow(path + ": " + py::repr(number).cast<std::string>() + " does not fit in " +
                   std::to_string(std::numeric_limits<T>::digits + 1) + " signed bits");
  }
  return static_cast<T>(wide);
}

template <class T>
T from_python(py::handle value, const std::string& path);

template <class T>
T list_from_python(py::handle value, const std::string& path) {
  if (PyUnicode_Check(value.ptr()) || !py::isinstance<py::iterable>(value)) {
    throw py::type_error(path + ": expected a list, found " + type_name(value));
  }
  if constexpr (record_list<T>) {
    if (py::isinstance<T>(value)) return value.cast<const T&>();
  }
  T result;
  std::size_t index = 0;
  for (const py::handle item : value) {
    const std::string item_path = path + "[" + std::to_string(index++) + "]";
    if constexpr (is_vector<T>::value) {
      result.push_back(from_python<typename T::value_type>(item, item_path));
    } else {
      result.insert(from_python<typename T::value_type>(item, item_path));
    }
  }
  return result;
}

template <class T>
T from_python(py::handle value, const std::string& path) {
  if constexpr (std::is_same_v<T, bool>) {
    if (!PyBool_Check(value.ptr())) {
      throw py::type_error(path + ": expected a bool, found " + type_name(value));
    }
    return value.ptr() == Py_True;
  } else if constexpr (std::unsigned_integral<T>) {
    return unsigned_from_python<T>(value, path);
  } else if constexpr (std::signed_integral<T>) {
    return signed_from_python<T>(value, path);
  } else if constexpr (std::is_same_v<T, double>) {
    if (!PyFloat_Check(value.ptr()) && !PyIndex_Check(value.ptr())) {
      throw py::type_error(path + ": expected a number, found " + type_name(value));
    }
    const double number = PyFloat_AsDouble(value.ptr());
    if (number == -1.0 && PyErr_Occurred()) throw py::error_already_set();
    return number;
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (!PyUnicode_Check(value.ptr())) {
      throw py::type_error(path + ": expected a str, found " + type_name(value));
    }
    return value.cast<std::string>();
  } else if constexpr (enumeration<T>) {
    if (py::isinstance<T>(value)) return value.cast<T>();
    if (PyUnicode_Check(value.ptr())) {
      return enumeration_from_text<T>(value.cast<std::string>(), path);
    }
    throw py::type_error(path + ": expected " + Enumeration<T>::name + " or one of " +
                         valid_texts<T>() + ", found " + type_name(value));
  } else if constexpr (is_optional<T>::value) {
    if (value.is_none()) return std::nullopt;
    return from_python<typename T::value_type>(value, path);
  } else if constexpr (is_vector<T>::value || is_set<T>::value) {
    return list_from_python<T>(value, path);
  } else if constexpr (std::is_same_v<T, std::map<std::string, std::string>>) {
    if (!PyDict_Check(value.ptr())) {
      throw py::type_error(path + ": expected a dict, found " + type_name(value));
    }
    T result;
    for (const auto& [key, item] : py::reinterpret_borrow<py::dict>(value)) {
      const std::string name = from_python<std::string>(key, path + " key");
      result[name] = from_python<std::string>(item, path + "[\"" + name + "\"]");
    }
    return result;
  } else {
    static_assert(record<T>);
    if (!py::isinstance<T>(value)) {
      throw py::type_error(path + ": expected " + Record<T>::name + ", found " + type_name(value));
    }
    return value.cast<const T&>();
  }
}

// A field's value as Python sees it: records and lists of records refer into `owner` (which
// they keep alive), other values are copies.
template <class T>
py::object to_python(const T& value, py::handle owner) {
  if constexpr (record<T> || record_list<T>) {
    return py::cast(&value, py::return_value_policy::reference_internal, owner);
  } else if constexpr (is_optional<T>::value) {
    return value ? to_python(*value, owner) : py::none();
  } else if constexpr (is_set<T>::value) {
    py::set result;
    for (const auto& item : value) result.add(py::cast(item));
    return result;
  } else if constexpr (std::is_same_v<T, std::map<std::string, std::string>>) {
    py::dict result;
    for (const auto& [key, item] : value) result[py::str(key)] = py::str(item);
    return result;
  } else if constexpr (std::is_same_v<T, std::string>) {
    return py::str(value);
  } else {
    return py::cast(value);
  }
}

// Field-by-field equality, also for records that define no operator==.
template <class T>
bool equal(const T& left, const T& right) {
  if constexpr (record<T>) {
    return std::apply(
        [&](const auto&... field) {
          return (equal(left.*field.member, right.*field.member) && ...);
        },
        Record<T>::fields);
  } else if constexpr (is_vector<T>::value) {
    return std::equal(left.begin(), left.end(), right.begin(), right.end(),
                      [](const auto& a, const auto& b) { return equal(a, b); });
  } else if constexpr (is_optional<T>::value) {
    return left.has_value() == right.has_value() && (!left || equal(*left, *right));
  } else {
    return left == right;
  }
}

// Sets the fields named by `keywords` on `value`; an unknown name raises TypeError naming it,
// the way Python does for a function: "query() got an unexpected keyword argument 'x'".
template <record T>
void assign_keywords(T& value, const py::kwargs& keywords, std::string_view function) {
  for (const auto& keyword : keywords) {
    const auto name = py::cast<std::string>(keyword.first);
    const py::handle item = keyword.second;
    bool known = false;
    std::apply(
        [&](const auto&... field) {
          ((name == field.name
                ? (value.*field.member =
                       from_python<std::remove_cvref_t<decltype(value.*field.member)>>(item, name),
                   known = true)
                : false),
           ...);
        },
        Record<T>::fields);
    if (!known) {
      throw py::type_error(std::string(function) + " got an unexpected keyword argument '" + name +
                           "'");
    }
  }
}

}  // namespace mosa_python
