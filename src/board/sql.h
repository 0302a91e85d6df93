// SOCI with its SQLite and PostgreSQL backends. Debian's SOCI is built with
// its bridges to Boost types, which the board does not use, and its package
// does not bring Boost: the bridges (templates only) are left out here.
#pragma once

#include <soci/soci-config.h>
#undef SOCI_HAVE_BOOST
#undef SOCI_HAVE_BOOST_DATE_TIME

#include <soci/postgresql/soci-postgresql.h>
#include <soci/soci.h>
#include <soci/sqlite3/soci-sqlite3.h>
