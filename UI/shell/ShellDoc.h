#pragma once
// The document class of every template, and the document's user-interface interfaces.
#include "document/DocServices.h"
#include "document/TarvexDoc.h"
