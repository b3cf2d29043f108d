/*
 * Runs one shared validator over passing and failing forms, checking the collected errors both as
 * structured values and as text.
 */
#include <gtest/gtest.h>

#include "platform/validation/src/validation.h"

using namespace platform::validation;

namespace {

struct Form {
    std::string name;
    uint16_t count = 0;
};

const auto& form_validator() {
    static const Validator<Form> validator =
        Validator<Form>()
            .field("name", &Form::name, Length{.min = 1, .max = 3, .message = "Name must be 1 to 3 characters"})
            .field("count", &Form::count, Range{.min = 1, .max = 10, .message = "Count out of range"})
            .field("count", &Form::count, Range{.max = 5, .message = "Count too high"});
    return validator;
}

}  // namespace

TEST(Validator, CollectsEveryFailurePerField) {
    // Three characters in seven bytes, so a byte count would exceed the maximum of 3.
    EXPECT_TRUE(form_validator().validate(Form{"ωé中", 5}));  // characters, not bytes

    auto both = form_validator().validate(Form{"", 0});
    ASSERT_FALSE(both);
    EXPECT_EQ(both.error().fields().at("name"),
              (std::vector<FieldError>{
                  {"length", "Name must be 1 to 3 characters", {{"min", 1}, {"max", 3}, {"value", ""}}}}));
    EXPECT_EQ(both.error().fields().at("count"),
              (std::vector<FieldError>{{"range", "Count out of range", {{"min", 1}, {"max", 10}, {"value", 0}}}}));
    EXPECT_EQ(both.error().to_string(), "count: Count out of range\nname: Name must be 1 to 3 characters");

    auto twice = form_validator().validate(Form{"abcd", 11});
    ASSERT_FALSE(twice);
    // Fields come in name order because they sit in a map, while messages within a field keep the
    // order of the rules.
    EXPECT_EQ(twice.error().to_string(),
              "count: Count out of range, Count too high\nname: Name must be 1 to 3 characters");
}
