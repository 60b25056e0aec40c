// Scrambler instances, group 3: the 252 classes whose first addresser is
// SecAddresser003, registration numbers 505 to 756.
#include "secure/instances/VeskSecureInstances.h"

constinit const VeskSecureGroupMakers kVeskSecureGroup3 = MakeVeskSecureGroup<3>();
