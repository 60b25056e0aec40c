// Scrambler instances, group 6: the 252 classes whose first addresser is
// SecAddresser006, registration numbers 1261 to 1512.
#include "secure/instances/VeskSecureInstances.h"

constinit const VeskSecureGroupMakers kVeskSecureGroup6 = MakeVeskSecureGroup<6>();
