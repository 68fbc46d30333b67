#include "lib/run.h"

#include <gtest/gtest.h>

#include <string>

TEST(Run, NamesTheApplicationAndVersion) {
  EXPECT_EQ(std::string(tolvaric::application_name()), "Tolvaric Engine");
  EXPECT_EQ(std::string(tolvaric::application_version()), "1.2.1");
}
