#pragma once
// The document database, module mdlDataAccess: every public header of the layer.

#include "database/connection.h"
#include "database/contacts.h"
#include "database/info.h"
#include "database/options.h"
#include "database/records.h"
#include "database/schema.h"
#include "database/sql.h"
#include "database/users.h"
