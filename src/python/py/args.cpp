/*
 * Binds a call's positional and keyword arguments to a parsed parameter list, and raises the
 * interpreter's own TypeError wording when they do not fit. bind fills positionals first, then
 * keywords by name. Only then does it check for surplus positionals and missing required
 * parameters. name_argument runs after a conversion fails: it prefixes the argument's name and
 * keeps the cause.
 */
#include "python/py/args.hpp"

#include "python/py/text.hpp"

namespace quarvel::py {
namespace {

[[noreturn]] void refuse(std::string message) {
  throw Raise{PyExc_TypeError, std::move(message)};
}

std::string quoted(std::string_view name) {
  return "'" + std::string(name) + "'";
}

// "'a'", "'a' and 'b'", "'a', 'b', and 'c'": the interpreter's list of missing names.
std::string name_list(const std::vector<std::string_view>& names) {
  std::string out;
  for (size_t i = 0; i < names.size(); ++i) {
    // With three names, i=1 adds ", " and i=2 adds ", and "; with two names, only " and " is
    // added.
    if (i > 0) out += names.size() == 2 ? " and " : i + 1 == names.size() ? ", and " : ", ";
    out += quoted(names[i]);
  }
  return out;
}

// For "text, after=None" with 3 given, required stops at 1, so the message reads "takes from 1 to
// 2 positional arguments but 3 were given".
[[noreturn]] void too_many(std::string_view call, std::span<const Param> params, size_t given) {
  size_t required = 0;
  while (required < params.size() && !params[required].omittable)
    ++required;
  std::string takes = required == params.size() ? std::to_string(required)
                                                : "from " + std::to_string(required) + " to " +
                                                      std::to_string(params.size());
  refuse(std::string(call) + " takes " + takes + " positional arguments but " +
         std::to_string(given) + (given == 1 ? " was" : " were") + " given");
}

}  // namespace

void bind(std::string_view function, std::span<const Param> params, PyObject* args,
          PyObject* kwargs, std::span<PyObject*> out) {
  // Made only for a message: binding a call that fits allocates nothing.
  auto call = [&] { return std::string(function) + "()"; };
  size_t given = args == nullptr ? 0 : static_cast<size_t>(PyTuple_Size(args));
  std::fill(out.begin(), out.end(), nullptr);
  // Only as many positionals as there are parameters are kept. Any surplus is reported after the
  // keywords are checked.
  for (size_t i = 0; i < std::min(given, params.size()); ++i)
    out[i] = PyTuple_GetItem(args, static_cast<Py_ssize_t>(i));

  PyObject *key, *value;
  Py_ssize_t at = 0;
  while (kwargs != nullptr && PyDict_Next(kwargs, &at, &key, &value)) {
    // A key that is not a str is named by its str(), so the message can still show it.
    std::string name = PyUnicode_Check(key) ? utf8(key) : str(key);
    auto param =
        std::find_if(params.begin(), params.end(), [&](const Param& p) { return p.name == name; });
    if (param == params.end())
      refuse(call() + " got an unexpected keyword argument " + quoted(name));
    PyObject*& slot = out[static_cast<size_t>(param - params.begin())];
    // Dict keys are distinct, so a filled slot means a positional argument already took it, as in
    // f(1, text=2) for "text".
    if (slot != nullptr) refuse(call() + " got multiple values for argument " + quoted(name));
    slot = value;
  }

  // Keywords first, as the interpreter does: a wrong keyword is named even with surplus
  // positional arguments.
  if (given > params.size()) too_many(call(), params, given);

  std::vector<std::string_view> missing;
  for (size_t i = 0; i < params.size(); ++i)
    if (out[i] == nullptr && !params[i].omittable) missing.push_back(params[i].name);
  if (!missing.empty()) {
    refuse(call() + " missing " + std::to_string(missing.size()) + " required positional " +
           (missing.size() == 1 ? "argument" : "arguments") + ": " + name_list(missing));
  }
}

void name_argument(std::string_view name) {
  PyObject *type, *value, *traceback;
  PyErr_Fetch(&type, &value, &traceback);
  // Compared by identity, so an error of a TypeError subclass is put back untouched.
  if (type != PyExc_TypeError) {
    PyErr_Restore(type, value, traceback);
    return;
  }
  PyErr_NormalizeException(&type, &value, &traceback);
  Ref old_type = Ref::steal(type), old_value = Ref::steal(value),
      old_traceback = Ref::steal(traceback);
  std::string prefix = "argument '" + std::string(name) + "': ";
  // %S takes str() of the old exception, so "expected str" becomes "argument 'path': expected
  // str".
  PyErr_Format(PyExc_TypeError, "%s%S", prefix.c_str(), old_value.get());
  // This is a new reference or null. With no cause, the renamed error stands as it is; otherwise
  // it is fetched again so that its instance can take the old cause.
  Ref cause = Ref::steal(PyException_GetCause(old_value.get()));
  if (!cause) return;
  PyErr_Fetch(&type, &value, &traceback);
  PyErr_NormalizeException(&type, &value, &traceback);
  PyException_SetCause(value, cause.release());
  PyErr_Restore(type, value, traceback);
}

}  // namespace quarvel::py
