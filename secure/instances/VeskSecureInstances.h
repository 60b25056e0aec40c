// The instances of the scrambler template, one translation unit per group
// (the classes that share the first addresser). Each group instantiates its
// 252 classes from the rows of the class table (VeskSecureTable.h) over an
// index sequence, and offers one maker per class, in registration order, to
// RegisterAllSecures.
#pragma once

#include <array>
#include <cstddef>
#include <utility>

#include "secure/IGSecure.h"
#include "secure/VeskSecure.h"
#include "secure/VeskSecureTable.h"

// Allocates and constructs the one object of a class (count 0, GUID unset).
using VeskSecureMaker = IGSecure* (*)();
using VeskSecureGroupMakers = std::array<VeskSecureMaker, kVeskSecureGroupSize>;

// The class of row `Row` (0-based registration order) of the table.
template <int Row>
using VeskSecureOfRow = VeskSecure<SecAddresserOf<kVeskSecureTable[Row].a>, SecAddresserOf<kVeskSecureTable[Row].b>,
                                   SecConvert01, SecScrambleOf<kVeskSecureTable[Row].c>,
                                   SecScrambleOf<kVeskSecureTable[Row].d>>;

template <int Row>
IGSecure* MakeVeskSecure()
{
    constexpr VeskSecureTableRow row = kVeskSecureTable[Row];
    static_assert(VeskSecureNumber(row.a, row.b, row.c, row.d) == Row + 1,
                  "the class table is out of registration order");
    return new VeskSecureOfRow<Row>();
}

template <int Group, std::size_t... I>
constexpr VeskSecureGroupMakers MakeVeskSecureGroup(std::index_sequence<I...>)
{
    return {&MakeVeskSecure<(Group - 1) * kVeskSecureGroupSize + int(I)>...};
}

template <int Group>
constexpr VeskSecureGroupMakers MakeVeskSecureGroup()
{
    return MakeVeskSecureGroup<Group>(std::make_index_sequence<kVeskSecureGroupSize>());
}

// One per group, defined in VeskSecureGroup1.cpp to VeskSecureGroup7.cpp.
extern const VeskSecureGroupMakers kVeskSecureGroup1;
extern const VeskSecureGroupMakers kVeskSecureGroup2;
extern const VeskSecureGroupMakers kVeskSecureGroup3;
extern const VeskSecureGroupMakers kVeskSecureGroup4;
extern const VeskSecureGroupMakers kVeskSecureGroup5;
extern const VeskSecureGroupMakers kVeskSecureGroup6;
extern const VeskSecureGroupMakers kVeskSecureGroup7;
