/*
 * Returns one shared makers table, built on first call, for every caller.
 */
#include "director/DirectorSeams.h"

DirectorSeams& GetDirectorSeams()
{
    static DirectorSeams seams;
    return seams;
}
