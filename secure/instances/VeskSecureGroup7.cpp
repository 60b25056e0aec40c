// Scrambler instances, group 7: the 252 classes whose first addresser is
// SecAddresser007, registration numbers 1513 to 1764.
#include "secure/instances/VeskSecureInstances.h"

constinit const VeskSecureGroupMakers kVeskSecureGroup7 = MakeVeskSecureGroup<7>();
