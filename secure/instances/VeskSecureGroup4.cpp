// Scrambler instances, group 4: the 252 classes whose first addresser is
// SecAddresser004, registration numbers 757 to 1008.
#include "secure/instances/VeskSecureInstances.h"

constinit const VeskSecureGroupMakers kVeskSecureGroup4 = MakeVeskSecureGroup<4>();
