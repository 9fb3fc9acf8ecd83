// Shared value types of the host framework: the object base, the error type,
// item kinds, the variant and the small enumerations the item objects use.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>

namespace host {

// Base of every framework object. Interfaces derive from it virtually, so one
// implementation may offer several interfaces (a method context is also a
// MethodContextEx) and still convert to a single ObjectPtr.
class Object {
 public:
  virtual ~Object() = default;

 protected:
  Object() = default;
  Object(const Object&) = default;
  Object& operator=(const Object&) = default;
};
using ObjectPtr = std::shared_ptr<Object>;

// Result codes of the framework and the plug-in boundary (COM-style HRESULTs).
using HResult = std::int32_t;
constexpr HResult kOk = 0;
constexpr HResult kFalse = 1;
constexpr HResult Code(std::uint32_t bits) { return static_cast<HResult>(bits); }
constexpr HResult kFail = Code(0x80004005u);
constexpr HResult kNoInterface = Code(0x80004002u);
constexpr HResult kPointer = Code(0x80004003u);
constexpr HResult kInvalidArg = Code(0x80070057u);
constexpr HResult kAccessDenied = Code(0x80070005u);
constexpr HResult kClassNotAvailable = Code(0x80040111u);
constexpr HResult kObjectNotSet = Code(0x800A005Bu);    // object reference is Nothing
constexpr HResult kTypeMismatch = Code(0x800A000Du);
constexpr HResult kNotFound = Code(0x80070490u);         // element not found
constexpr HResult kRegistryWrite = Code(0x80040201u);    // class registration failed

// The one error type of the framework. Host objects raise it; the component
// never catches it.
class Error : public std::runtime_error {
 public:
  Error(HResult number, std::string source, std::string description)
      : std::runtime_error(description),
        number_(number),
        source_(std::move(source)),
        description_(std::move(description)) {}

  HResult Number() const { return number_; }
  const std::string& Source() const { return source_; }
  const std::string& Description() const { return description_; }

 private:
  HResult number_;
  std::string source_;
  std::string description_;
};

// Calling an operation on "Nothing" raises the framework's error instead of
// dereferencing a null pointer. Returns a copy, so binding the result of a
// temporary never dangles.
template <class P>
P Require(P object, const char* what) {
  if (!object) throw Error(kObjectNotSet, what, "Object variable not set");
  return object;
}

// Typed view of an object, as an interface query: Nothing, or an object that
// does not offer the interface, raises the framework's error.
template <class T>
std::shared_ptr<T> Query(const ObjectPtr& object, const char* what) {
  Require(object, what);
  auto typed = std::dynamic_pointer_cast<T>(object);
  if (!typed) throw Error(kNoInterface, what, "No such interface supported");
  return typed;
}

// Item kinds and the numbers their references carry.
enum class ItemKind : std::int32_t {
  Variable = 0,
  Command = 1,
  Menu = 2,
  EditDisplay = 3,
  Method = 4,
  RefreshRelation = 5,
  UnitRelation = 6,
  Array = 8,
  Collection = 9,
};

enum class CommandOperation : std::int32_t { Read = 0, Write = 1, Command = 2 };
enum class DataItemType : std::int32_t { Constant = 0, Reference = 1 };
enum class ResponseCodeType : std::int32_t {
  Success = 0,
  DataEntryWarning = 1,
  MiscWarning = 2,
  DataEntryError = 3,
  ModeError = 4,
  ProcessError = 5,
  MiscError = 6,
};

// A value of the framework: Empty, Byte, Integer (16-bit), Long (32-bit),
// Single, Double, Boolean, String or an object.
class Variant {
 public:
  enum class Type { Empty, Byte, Integer, Long, Single, Double, Boolean, String, Object };

  Variant() = default;
  // Only the exact C++ type of a subtype converts implicitly. A bare literal
  // such as 1 is an int and would silently become a Long where the framework
  // wants a 16-bit Integer, and a pointer would become a Boolean: both are
  // refused at compile time. Spell the subtype with a named constructor.
  Variant(std::uint8_t v) : value_(v) {}
  Variant(std::int16_t v) : value_(v) {}
  Variant(float v) : value_(v) {}
  Variant(double v) : value_(v) {}
  Variant(bool v) : value_(v) {}
  Variant(std::string v) : value_(std::move(v)) {}
  Variant(const char* v) : value_(std::string(v)) {}
  Variant(ObjectPtr v) : value_(std::move(v)) {}
  template <class T>
  Variant(T) = delete;
  template <class T>
  Variant(T*) = delete;

  static Variant Byte(std::uint8_t v) { return Variant(v); }
  static Variant Integer(std::int16_t v) { return Variant(v); }
  static Variant Long(std::int32_t v) {
    Variant out;
    out.value_ = v;
    return out;
  }
  static Variant Single(float v) { return Variant(v); }
  static Variant Double(double v) { return Variant(v); }
  static Variant Boolean(bool v) { return Variant(v); }
  static Variant String(std::string v) { return Variant(std::move(v)); }

  Type GetType() const { return static_cast<Type>(value_.index()); }
  bool IsEmpty() const { return GetType() == Type::Empty; }
  bool IsNumeric() const {
    switch (GetType()) {
      case Type::Empty: case Type::Byte: case Type::Integer: case Type::Long:
      case Type::Single: case Type::Double: case Type::Boolean:
        return true;
      default:
        return false;
    }
  }

  std::uint8_t AsByte() const { return Get<std::uint8_t>(); }
  std::int16_t AsInteger() const { return Get<std::int16_t>(); }
  std::int32_t AsLong() const { return Get<std::int32_t>(); }
  float AsSingle() const { return Get<float>(); }
  double AsDouble() const { return Get<double>(); }
  bool AsBoolean() const { return Get<bool>(); }
  const std::string& AsString() const { return Get<std::string>(); }
  const ObjectPtr& AsObject() const { return Get<ObjectPtr>(); }

  // The numeric value of any numeric subtype (Empty is 0, True is -1).
  double ToNumber() const {
    switch (GetType()) {
      case Type::Empty: return 0.0;
      case Type::Byte: return AsByte();
      case Type::Integer: return AsInteger();
      case Type::Long: return AsLong();
      case Type::Single: return AsSingle();
      case Type::Double: return AsDouble();
      case Type::Boolean: return AsBoolean() ? -1.0 : 0.0;
      default: throw Error(kTypeMismatch, "Variant", "Type mismatch");
    }
  }

  static const char* TypeName(Type type) {
    static const char* const kNames[] = {"Empty",  "Byte",    "Integer", "Long",  "Single",
                                         "Double", "Boolean", "String",  "Object"};
    return kNames[static_cast<int>(type)];
  }

  // Equality as the conditional attributes use it: numeric across the numeric
  // subtypes, Empty equal to 0 and to the empty string, strings by their
  // characters, objects by identity.
  friend bool operator==(const Variant& a, const Variant& b) {
    if (a.IsNumeric() && b.IsNumeric()) return a.ToNumber() == b.ToNumber();
    const Type ta = a.GetType();
    const Type tb = b.GetType();
    if (ta == Type::String && tb == Type::String) return a.AsString() == b.AsString();
    if (ta == Type::Empty && tb == Type::String) return b.AsString().empty();
    if (tb == Type::Empty && ta == Type::String) return a.AsString().empty();
    if (ta == Type::Object && tb == Type::Object) return a.AsObject() == b.AsObject();
    return false;
  }

  // Same subtype and same value, for tests and exports that must tell an
  // Integer 1 from a Long 1.
  bool Identical(const Variant& other) const { return value_ == other.value_; }

 private:
  template <class T>
  const T& Get() const {
    if (const T* v = std::get_if<T>(&value_)) return *v;
    throw Error(kTypeMismatch, "Variant", "Type mismatch");
  }

  std::variant<std::monostate, std::uint8_t, std::int16_t, std::int32_t, float, double, bool,
               std::string, ObjectPtr>
      value_;
};

}  // namespace host
