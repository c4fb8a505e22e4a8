#include "Audio/Filters/CAudioFilterDesignMemo.h"

#include "Audio/Filters/CAudioFilterBypassGen.h"
#include "Audio/Filters/CAudioFilterRBJGen.h"
#include "Audio/Filters/CDCDAWContext.h"

#include <gtest/gtest.h>

#include <vector>

namespace tal {
namespace {

// A memo serves the design made into it only for the exact inputs it was begun with: designer,
// context, rate and every value bit for bit (-0 is not 0), and nothing after it is cleared.
TEST(CAudioFilterDesignMemo, ServesOnlyTheInputsItWasMadeFrom) {
    CAudioFilterRBJGen rbj;
    CAudioFilterBypassGen other;
    CDCDAWContext context, otherContext;
    const std::vector<double> values = {1000.0, 2.0, 0.0};
    CAudioFilterDesignMemo memo;
    EXPECT_EQ(memo.find(&rbj, values.data(), 3, 48000.0, &context), nullptr);
    CAudioFilterStageList* target = memo.beginDesign(&rbj, values.data(), 3, 48000.0, &context);
    ASSERT_NE(target, nullptr);
    EXPECT_TRUE(target->isEmpty());
    CAudioFilterStage* s = target->append();
    s->numeratorCount = 3;
    s->denominatorCount = 2;
    s->numerator[0] = 0.75;
    s->denominator[1] = -0.25;

    const CAudioFilterStageList* kept = memo.find(&rbj, values.data(), 3, 48000.0, &context);
    ASSERT_NE(kept, nullptr);
    ASSERT_EQ(kept->count(), 1);
    EXPECT_EQ((*kept)[0].numerator[0], 0.75);
    EXPECT_EQ((*kept)[0].denominator[1], -0.25);

    struct Row {
        const char* name;
        const CAudioFilterGen* designer;
        std::vector<double> values;
        int count;
        double rate;
        const CDCDAWContext* context;
    };
    const Row misses[] = {
        {"other designer", &other, values, 3, 48000.0, &context},
        {"other context", &rbj, values, 3, 48000.0, &otherContext},
        {"other rate", &rbj, values, 3, 44100.0, &context},
        {"fewer values", &rbj, values, 2, 48000.0, &context},
        {"other value", &rbj, {1000.0, 2.0000000000000004, 0.0}, 3, 48000.0, &context},
        {"negative zero", &rbj, {1000.0, 2.0, -0.0}, 3, 48000.0, &context},
    };
    for (const Row& row : misses)
        EXPECT_EQ(memo.find(row.designer, row.values.data(), row.count, row.rate, row.context), nullptr) << row.name;

    memo.clear();
    EXPECT_EQ(memo.find(&rbj, values.data(), 3, 48000.0, &context), nullptr);

    // More values than a memo keeps: nothing to design into, nothing served.
    const std::vector<double> many(CAudioFilterDesignMemo::kMaxValues + 1, 1.0);
    EXPECT_EQ(memo.beginDesign(&rbj, many.data(), int(many.size()), 48000.0, &context), nullptr);
    EXPECT_EQ(memo.find(&rbj, many.data(), int(many.size()), 48000.0, &context), nullptr);
}

} // namespace
} // namespace tal
