#pragma once

// Python classes for the described records, lists and enumerations. A record class takes its
// fields as keyword arguments (defaults as in C++), reads and writes them as attributes, compares
// with == field by field and shows itself as "Name(field=value, ...)".

#include <cstddef>
#include <pybind11/stl_bind.h>
#include <string>
#include <string_view>

#include "convert.hpp"

namespace mosa_python {

// "[a, b, c, ... (1000 items)]": the first few items of a long list, and its length.
std::string list_repr(py::handle list);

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
