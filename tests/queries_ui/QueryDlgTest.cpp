#include <gtest/gtest.h>

#include "queries/ui/QueryDlgParts.h"

TEST(QueryDlg, Builds) {}
