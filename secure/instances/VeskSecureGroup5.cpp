// Scrambler instances, group 5: the 252 classes whose first addresser is
// SecAddresser005, registration numbers 1009 to 1260.
#include "secure/instances/VeskSecureInstances.h"

constinit const VeskSecureGroupMakers kVeskSecureGroup5 = MakeVeskSecureGroup<5>();
