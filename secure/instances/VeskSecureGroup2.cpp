// Scrambler instances, group 2: the 252 classes whose first addresser is
// SecAddresser002, registration numbers 253 to 504.
#include "secure/instances/VeskSecureInstances.h"

constinit const VeskSecureGroupMakers kVeskSecureGroup2 = MakeVeskSecureGroup<2>();
