// EXPECT_THROW_MSG: checks the exception type and its exact what() text.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#define EXPECT_THROW_MSG(statement, Type, text) \
    EXPECT_THAT([&] { statement; }, testing::ThrowsMessage<Type>(testing::StrEq(text)))
