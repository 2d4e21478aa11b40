// Test entry: the headless settings and the build's folders become environment variables
// (unless the caller set them), then GoogleTest runs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>

#ifndef KV_TEST_ENVIRONMENT
#define KV_TEST_ENVIRONMENT ""
#endif

int main(int argc, char** argv) {
  std::stringstream list(KV_TEST_ENVIRONMENT);
  std::string item;
  while (std::getline(list, item, '|')) {
    auto eq = item.find('=');
    if (eq != std::string::npos) setenv(item.substr(0, eq).c_str(), item.substr(eq + 1).c_str(), 0);
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
