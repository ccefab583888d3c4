#pragma once

// Python classes for the described records, lists and enumerations. A record class takes its
// fields as keyword arguments (defaults as in C++), reads and writes them as attributes, compares
// with == field by field, shows itself as "Name(field=value, ...)" and pickles as its fields'
// values, so that results travel between processes (a list pickles as its items).

#include <cstddef>
#include <pybind11/stl_bind.h>
#include <string>
#include <string_view>
#include <tuple>

#include "convert.hpp"

namespace mosa_python {

// "[a, b, c, ... (1000 items)]": the first few items of a long list, and its length.
std::string list_repr(py::handle list);

// A record's pickled state: its fields' values in declared order. `owner` is the Python object
// that holds `value`.
template <record T>
py::tuple state_of(const T& value, py::handle owner) {
  return std::apply(
      [&](const auto&... field) {
        return py::make_tuple(to_python(value.*field.member, owner)...);
      },
      Record<T>::fields);
}

template <record T>
py::tuple record_state(py::handle self) {
  return state_of(self.cast<const T&>(), self);
}

// The record of a pickled state; a state of another shape raises ValueError, a field of the
// wrong type as the constructor does.
template <record T>
T record_from_state(const py::tuple& state) {
  constexpr std::size_t field_count = std::tuple_size_v<decltype(Record<T>::fields)>;
  if (state.size() != field_count) {
    throw py::value_error(std::string(Record<T>::name) + " state: expected " +
                          std::to_string(field_count) + " fields, found " +
                          std::to_string(state.size()));
  }
  T value{};
  std::size_t index = 0;
  std::apply(
      [&](const auto&... field) {
        ((value.*field.member = from_python<std::remove_cvref_t<decltype(value.*field.member)>>(
              state[index++], field.name)),
         ...);
      },
      Record<T>::fields);
  return value;
}

template <record T>
py::class_<T> bind_record(py::handle scope, const char* doc) {
  py::class_<T> cls(scope, Record<T>::name, doc);
  cls.def(py::init([](const py::kwargs& keywords) {
            T value{};
            assign_keywords(value, keywords, std::string(Record<T>::name) + "()");
            return value;
          }),
          "Takes the fields as keyword arguments; the others keep their defaults.");
  std::apply(
      [&](const auto&... field) {
        (cls.def_property(
             field.name,
             [member = field.member](py::handle self) {
               return to_python(self.cast<const T&>().*member, self);
             },
             [member = field.member, name = field.name](T& self, py::handle value) {
               self.*member = from_python<std::remove_cvref_t<decltype(self.*member)>>(value, name);
             }),
         ...);
      },
      Record<T>::fields);
  cls.def("__eq__", [](const T& self, py::handle other) -> py::object {
    if (!py::isinstance<T>(other)) return py::reinterpret_borrow<py::object>(Py_NotImplemented);
    return py::bool_(equal(self, other.cast<const T&>()));
  });
  cls.attr("__hash__") = py::none();
  cls.def("__repr__", [](py::handle self) {
    const T& value = self.cast<const T&>();
    std::string text = std::string(Record<T>::name) + "(";
    std::apply(
        [&](const auto&... field) {
          std::size_t index = 0;
          ((text += (index++ == 0 ? "" : ", ") + std::string(field.name) + "=" +
                    py::repr(to_python(value.*field.member, self)).template cast<std::string>()),
           ...);
        },
        Record<T>::fields);
    return text + ")";
  });
  cls.attr("_fields") =
      std::apply([](const auto&... field) { return py::make_tuple(py::str(field.name)...); },
                 Record<T>::fields);
  cls.def("__copy__", [](const T& self) { return T(self); });
  cls.def("__deepcopy__", [](const T& self, py::handle) { return T(self); });
  cls.def(py::pickle(&record_state<T>, &record_from_state<T>));
  return cls;
}

// A list of records: a mutable Python sequence whose items refer into it. An item taken from the
// list stays valid until the list itself is resized or replaced.
template <record T>
void bind_record_list(py::handle scope, const char* name) {
  using List = std::vector<T>;
  auto cls = py::bind_vector<List>(scope, name);
  cls.def("__eq__", [](const List& self, py::handle other) -> py::object {
    if (!py::isinstance<List>(other)) return py::reinterpret_borrow<py::object>(Py_NotImplemented);
    return py::bool_(equal(self, other.cast<const List&>()));
  });
  cls.attr("__hash__") = py::none();
  cls.def("__repr__", [](py::handle self) { return list_repr(self); });
  // Pickled as the list of its items' states: a tuple of plain values pickles several times
  // smaller and faster than an object of the item's class, which matters for the long lists of
  // results that travel between processes (a calibration partial's values).
  cls.def(py::pickle(
      [](py::handle self) {
        const List& items = self.cast<const List&>();
        py::list states(items.size());
        for (std::size_t index = 0; index < items.size(); ++index) {
          states[index] = state_of(items[index], self);
        }
        return states;
      },
      [](const py::list& states) {
        List items;
        items.reserve(states.size());
        for (const py::handle state : states) {
          items.push_back(record_from_state<T>(state.cast<py::tuple>()));
        }
        return items;
      }));
  py::implicitly_convertible<py::list, List>();
}

template <enumeration E>
std::string_view member_name(E value) {
  for (const auto& [name, member] : Enumeration<E>::members) {
    if (member == value) return name;
  }
  return "?";
}

template <enumeration E>
py::enum_<E> bind_enumeration(py::handle scope, const char* doc) {
  py::enum_<E> cls(scope, Enumeration<E>::name, doc);
  for (const auto& [name, value] : Enumeration<E>::members) cls.value(name, value);
  cls.def_property_readonly(
      "text", [](E value) { return command_line_text(member_name(value)); },
      "The member's command-line text, e.g. \"work-cycles\".");
  // Replaces pybind11's "<GroupBy.Phase: 3>" by an expression that names the member.
  cls.attr("__repr__") = py::cpp_function(
      [](E value) {
        return std::string(Enumeration<E>::name) + "." + std::string(member_name(value));
      },
      py::name("__repr__"), py::is_method(cls));
  return cls;
}

}  // namespace mosa_python
