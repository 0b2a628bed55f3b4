// TValue: the class library's variant value that carries one parameter of any simple type.
#pragma once

#include <cstdint>
#include <type_traits>
#include <variant>

#include "platform/rtl/SysUtils.h"

class TValue {
  public:
    TValue() = default;
    TValue(bool v) : FValue(v) {}
    template <class T, class = std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>>
    TValue(T v) : FValue(int64_t(v)) {}
    TValue(double v) : FValue(v) {}
    TValue(const String& v) : FValue(v) {}
    TValue(const char16_t* v) : FValue(String(v)) {}
    TValue(TObject* v) : FValue(v) {}

    bool IsEmpty() const { return FValue.index() == 0; }
    bool IsBoolean() const { return std::holds_alternative<bool>(FValue); }
    bool IsOrdinal() const { return std::holds_alternative<int64_t>(FValue); }
    bool IsFloat() const { return std::holds_alternative<double>(FValue); }
    bool IsString() const { return std::holds_alternative<String>(FValue); }
    bool IsObject() const { return std::holds_alternative<TObject*>(FValue); }

    // The As* readers raise EInvalidCast-like EConvertError when the value holds another kind.
    bool AsBoolean() const;
    int64_t AsInt64() const;
    int32_t AsInteger() const { return int32_t(AsInt64()); }
    double AsExtended() const;
    String AsString() const;
    TObject* AsObject() const;

    // The class library's text form: "(empty)", "True"/"False", the number, the text, "(TClass @ 00ABCDEF)".
    String ToString() const;

  private:
    std::variant<std::monostate, bool, int64_t, double, String, TObject*> FValue;
};
