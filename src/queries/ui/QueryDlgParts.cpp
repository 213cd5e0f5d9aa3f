#include "queries/ui/QueryDlgParts.h"
