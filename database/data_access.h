#pragma once
// The document database, module mdlDataAccess: every public header of the layer.

#include "database/connection.h"
#include "database/contacts.h"
#include "database/criteria_sql.h"
#include "database/document_files.h"
#include "database/document_lists.h"
#include "database/images.h"
#include "database/info.h"
#include "database/info_entries.h"
#include "database/info_lists.h"
#include "database/options.h"
#include "database/records.h"
#include "database/schema.h"
#include "database/sql.h"
#include "database/users.h"
