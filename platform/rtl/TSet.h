// Pascal-style sets over enumerations: bit n is the member with ordinal n, as on the wire.
#pragma once

#include <cstdint>
#include <initializer_list>

// A small value type holding one bit per member, so ordinals must lie in 0..63. Members with
// ordinals 0 and 3 give the mask 1 + 8 = 9.
template <class E> class TSet {
  public:
    constexpr TSet() = default;
    constexpr TSet(std::initializer_list<E> members) {
        for (E m : members)
            Include(m);
    }
    // Takes the mask as it is: bits that match no enumerator are kept, and they count in Count,
    // Empty and the comparisons.
    static constexpr TSet FromMask(uint64_t mask) {
        TSet s;
        s.FMask = mask;
        return s;
    }
    constexpr uint64_t Mask() const { return FMask; }

    constexpr bool Contains(E m) const { return (FMask & Bit(m)) != 0; }
    constexpr TSet& Include(E m) {
        FMask |= Bit(m);
        return *this;
    }
    constexpr TSet& Exclude(E m) {
        // Removing an absent member changes nothing, just as including one twice does.
        FMask &= ~Bit(m);
        return *this;
    }
    constexpr bool Empty() const { return FMask == 0; }
    constexpr int Count() const { return __builtin_popcountll(FMask); }

    constexpr TSet operator+(TSet o) const { return FromMask(FMask | o.FMask); }
    constexpr TSet operator-(TSet o) const { return FromMask(FMask & ~o.FMask); }
    constexpr TSet operator*(TSet o) const { return FromMask(FMask & o.FMask); }
    constexpr TSet& operator+=(TSet o) {
        FMask |= o.FMask;
        return *this;
    }
    constexpr TSet& operator-=(TSet o) {
        FMask &= ~o.FMask;
        return *this;
    }
    constexpr bool operator==(const TSet&) const = default;
    // a <= b: every member of a is in b
    constexpr bool operator<=(TSet o) const { return (FMask & ~o.FMask) == 0; }

  private:
    // The one must be 64 bits wide before shifting, or ordinals from 32 up would shift past the
    // width of an int.
    static constexpr uint64_t Bit(E m) { return uint64_t{1} << static_cast<unsigned>(m); }
    uint64_t FMask = 0;
};
