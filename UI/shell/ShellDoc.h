#pragma once
// The document class of every template, and the document's user-interface interfaces.
#include "shell/DocStandIn.h"
