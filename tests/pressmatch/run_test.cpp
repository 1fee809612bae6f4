// Whole runs of pressmatch: stubs only for now.
#include <gtest/gtest.h>
