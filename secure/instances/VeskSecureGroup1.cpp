// Scrambler instances, group 1: the 252 classes whose first addresser is
// SecAddresser001, registration numbers 1 to 252.
#include "secure/instances/VeskSecureInstances.h"

constinit const VeskSecureGroupMakers kVeskSecureGroup1 = MakeVeskSecureGroup<1>();
