/*
 * Tests CLayoutSolver, a table of numeric nodes. Each node holds either a constant or the result
 * of a small stack program over other nodes and shared constants. Changing a constant re-evaluates
 * the nodes that read it straight away. Each area that owns a changed node is recorded, deepest
 * first, in a changed list that takeChangedList hands over. Programs are checked when they are
 * set, and bad ones are refused with a log line. Evaluation through a node's own value stops at a
 * recursion limit. The solver also keeps rebuild, redraw and content-update lists of areas. Owners
 * supplies real areas to serve as node owners, and changedOwners empties the changed list.
 */
#include "UI/CLayoutSolver.h"

#include "support/CLogCapture.h"
#include "support/LayoutTestOwner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace tal;

namespace {

// Areas of a window of their own serve as node owners of a separate solver; their own pending work is
// done first, so only the solver under test queues them. Declared before that solver, they outlive it.
struct Owners {
    CLayoutTestWindow window;
    Owners() {
        CLayoutTestOwner& root = window.add("root", nullptr);
        for (int i = 0; i < 4; ++i)
            window.add("a" + std::to_string(i), &root);
        // The returned error belongs to the caller and is deleted, because only the settled layout
        // matters here.
        if (CError* err = window.root().updateLayout())
            delete err;
    }
    // Index 0 of owners is the root, so fakeOwner(i) is the area of child "a" + i.
    CViewArea* operator()(int i) { return window.owners[std::size_t(i) + 1]->area.get(); }
};

std::vector<CViewArea*> changedOwners(CLayoutSolver& s) {
    std::vector<CViewArea*> out;
    // A null list means nothing changed; a list that is handed over belongs to the caller and is
    // deleted here.
    if (CLayoutAreaList* list = s.takeChangedList()) {
        for (CViewArea* a : *list)
            out.push_back(a);
        delete list;
    }
    return out;
}

// Counts only lines equal to text, not lines that merely contain it.
int countLines(const CLogCapture& log, const std::string& text) {
    int n = 0;
    for (const std::string& line : log.lines())
        n += line == text ? 1 : 0;
    return n;
}

} // namespace

// Freed ids are reused last freed first. Freeing 1 and then 0 gives 0 and then 1 back, and then 3,
// because 2 is still in use.
TEST(CLayoutSolver, FirstNodesAreZeroAndOneAndAFreedNodeIsHandedOutNext) {
    CLayoutSolver s;
    EXPECT_EQ(s.allocNode(nullptr), 0);
    EXPECT_EQ(s.allocNode(nullptr), 1);
    const std::int32_t c = s.allocNode(nullptr);
    EXPECT_EQ(c, 2);
    EXPECT_EQ(s.nodeCapacity(), CLayoutSolver::kChunkNodes);
    s.freeNode(1);
    s.freeNode(0);
    EXPECT_EQ(s.allocNode(nullptr), 0);   // last freed, first taken
    EXPECT_EQ(s.allocNode(nullptr), 1);
    EXPECT_EQ(s.allocNode(nullptr), 3);
}

// Allocating 1 + 3 × kChunkNodes nodes fills four chunks. The pointer to node n0's value stays
// valid, so growing the table never moves values that already exist.
TEST(CLayoutSolver, NodeValuesKeepTheirAddressWhenTheTableGrows) {
    CLayoutSolver s;
    double* first = nullptr;
    const std::int32_t n0 = s.allocNode(nullptr, &first);
    s.setConstant(n0, 42.0);
    for (int i = 0; i < 3 * CLayoutSolver::kChunkNodes; ++i)
        s.allocNode(nullptr);
    EXPECT_EQ(s.nodeCapacity(), 4 * CLayoutSolver::kChunkNodes);
    EXPECT_EQ(first, &s.valueRef(n0));
    EXPECT_EQ(*first, 42.0);
}

// With b = a × 2 and c = b + 1, setting a to 5 gives b = 10 and c = 11 before any further call.
// The owners come back in the order c, b, a.
TEST(CLayoutSolver, ChainUpdatesAtOnceAndMarksOwnersDeepestFirst) {
    Owners fakeOwner;
    CLayoutSolver s;
    const std::int32_t a = s.allocNode(fakeOwner(0));
    const std::int32_t b = s.allocNode(fakeOwner(1));
    const std::int32_t c = s.allocNode(fakeOwner(2));
    const std::int32_t two = s.addConstant(2.0), one = s.addConstant(1.0);
    CLayoutProgram pb, pc;
    s.setProgram(b, pb.node(a).constant(two).op(opMul));   // b = a * 2
    s.setProgram(c, pc.node(b).constant(one).op(opAdd));   // c = b + 1
    // Drains the marks left by building the chain, so the next check sees only what setConstant
    // marked.
    changedOwners(s);

    s.setConstant(a, 5.0);
    EXPECT_EQ(s.value(b), 10.0);
    EXPECT_EQ(s.value(c), 11.0);
    EXPECT_EQ(changedOwners(s), (std::vector<CViewArea*>{fakeOwner(2), fakeOwner(1), fakeOwner(0)}));

    s.setConstant(a, 5.0);   // the stored value: nothing
    EXPECT_TRUE(changedOwners(s).empty());
    s.setConstant(a, 0.0);
    changedOwners(s);
    // -0.0 compares equal to the stored 0.0, so nothing is stored or marked, and the value keeps
    // its positive sign.
    s.setConstant(a, -0.0);   // no change either
    EXPECT_TRUE(changedOwners(s).empty());
    EXPECT_FALSE(std::signbit(s.value(a)));
}

// Setting a constant on a computed node removes its program and its link from a. The value 3 is
// the one already held, so no owner is marked.
TEST(CLayoutSolver, SetConstantDropsTheProgramWithoutMarking) {
    Owners fakeOwner;
    CLayoutSolver s;
    const std::int32_t a = s.allocNode(fakeOwner(0)), b = s.allocNode(fakeOwner(1));
    s.setConstant(a, 3.0);
    CLayoutProgram p;
    s.setProgram(b, p.node(a));
    changedOwners(s);
    s.setConstant(b, 3.0);
    EXPECT_TRUE(s.node(b).program.isEmpty());
    EXPECT_EQ(s.node(a).dependents.count(), 0);
    EXPECT_TRUE(changedOwners(s).empty());
    s.setConstant(a, 9.0);   // no longer followed
    EXPECT_EQ(s.value(b), 3.0);
}

TEST(CLayoutSolver, SettingTheSameProgramAgainEvaluatesNothing) {
    Owners fakeOwner;
    CLayoutSolver s;
    const std::int32_t a = s.allocNode(fakeOwner(0)), b = s.allocNode(fakeOwner(1));
    s.setConstant(a, 3.0);
    CLayoutProgram p;
    p.node(a);
    s.setProgram(b, p);
    changedOwners(s);
    s.valueRef(b) = 100.0;   // a stale value that a new evaluation would overwrite
    // An identical program on the same node is taken as no change: nothing is evaluated and
    // nothing is marked.
    s.setProgram(b, p);
    EXPECT_EQ(s.value(b), 100.0);
    EXPECT_TRUE(changedOwners(s).empty());
}

// n = n + 1 makes evaluating n evaluate n again. Each level adds 1 to what the level before it
// stored, so after 200 levels n is 200. Level 201 is refused and logs exactly one line.
TEST(CLayoutSolver, SelfReferenceStopsAtTheLevelLimitWithOneLogLine) {
    CLogCapture log;
    Owners fakeOwner;
    CLayoutSolver s;
    const std::int32_t n = s.allocNode(fakeOwner(0));
    CLayoutProgram p;
    p.node(n).constant(s.addConstant(1.0)).op(opAdd);   // n = n + 1
    s.setProgram(n, p);
    EXPECT_EQ(countLines(log, "Too many recursions (level 201)"), 1);
    EXPECT_EQ(s.value(n), 200.0);   // stored at levels 1 to 200
}

// This chain of 601 nodes is three times the recursion limit, yet the change reaches the end with
// no log line. Node i ends at 1000 + i, so the last node is 1600.
TEST(CLayoutSolver, LongAcyclicChainsPropagateToTheEnd) {
    CLogCapture log;
    Owners fakeOwner;
    CLayoutSolver s;
    const std::int32_t head = s.allocNode(fakeOwner(0));
    const std::int32_t one = s.addConstant(1.0);
    std::vector<std::int32_t> chain{head};
    for (int i = 0; i < 600; ++i) {
        const std::int32_t n = s.allocNode(fakeOwner(1));
        CLayoutProgram p;
        s.setProgram(n, p.node(chain.back()).constant(one).op(opAdd));
        chain.push_back(n);
    }
    s.setConstant(head, 1000.0);
    for (std::size_t i = 0; i < chain.size(); i += 100)
        EXPECT_EQ(s.value(chain[i]), 1000.0 + double(i)) << "node " << i;
    EXPECT_EQ(s.value(chain.back()), 1600.0);
    EXPECT_TRUE(log.lines().empty());
}

TEST(CLayoutSolver, DiamondSeesFinalInputs) {
    // d = b + c with b = a * 2 and c = a * 3: whatever the order, d ends as 5a, and a node reading d
    // sees only that final value.
    CLayoutSolver s;
    const std::int32_t a = s.allocNode(nullptr), b = s.allocNode(nullptr), c = s.allocNode(nullptr),
                       d = s.allocNode(nullptr), e = s.allocNode(nullptr);
    CLayoutProgram pb, pc, pd, pe;
    s.setProgram(b, pb.node(a).constant(s.addConstant(2.0)).op(opMul));
    s.setProgram(c, pc.node(a).constant(s.addConstant(3.0)).op(opMul));
    s.setProgram(d, pd.node(b).node(c).op(opAdd));
    // With a = 7: b = 14, c = 21, d = 35 and e = 35 / 7 = 5. e reading a partly updated d would
    // give some other value.
    s.setProgram(e, pe.node(d).node(a).op(opDiv));   // 5 whenever a != 0
    s.setConstant(a, 7.0);
    EXPECT_EQ(s.value(d), 35.0);
    EXPECT_EQ(s.value(e), 5.0);
}

struct OpCase {
    const char* name;
    std::vector<double> pushes;
    std::vector<ELayoutOp> ops;
    double expected;   // NaN: the node keeps its previous value
};

class CLayoutSolverOps : public ::testing::TestWithParam<OpCase> {};

// The node starts at -12345, so a result that is refused or not stored shows up as that value.
TEST_P(CLayoutSolverOps, EvaluatesAsTheTableSays) {
    const OpCase& c = GetParam();
    CLayoutSolver s;
    const std::int32_t n = s.allocNode(nullptr);
    s.setConstant(n, -12345.0);
    CLayoutProgram p;
    for (double v : c.pushes)
        p.constant(s.addConstant(v));
    for (ELayoutOp op : c.ops)
        p.op(op);
    s.setProgram(n, p);
    if (std::isnan(c.expected))
        EXPECT_EQ(s.value(n), -12345.0);
    else
        EXPECT_EQ(s.value(n), c.expected);
}

// Traced rows: divOr divides 9 by 3, but takes its third value, 5, when the divisor is 0. maxNTwo
// takes the max of the 2 values under the count (7), and the later opMax with 1000 shows only
// those two were used. A clamp whose lower bound is above its upper bound gives the upper one.
// opRound rounds -2.5 away from zero, to -3. A program that leaves two values, or none, stores
// nothing.
INSTANTIATE_TEST_SUITE_P(
    Table, CLayoutSolverOps,
    ::testing::Values(
        OpCase{"div", {7, 2}, {opDiv}, 3.5},
        OpCase{"divByZeroKeepsValue", {7, 0}, {opDiv}, std::nan("")},
        OpCase{"divOr", {9, 3, 5}, {opDivOr}, 3.0},
        OpCase{"divOrZero", {9, 0, 5}, {opDivOr}, 5.0},
        OpCase{"half", {9}, {opHalf}, 4.5},
        OpCase{"floor", {-2.5}, {opFloor}, -3.0},
        OpCase{"max", {3, 7}, {opMax}, 7.0},
        OpCase{"min", {3, 7}, {opMin}, 3.0},
        OpCase{"maxNZero", {5, 0}, {opMaxN, opAdd}, 5.0},
        OpCase{"maxNTwo", {1000, 3, 7, 2}, {opMaxN, opMax}, 1000.0},
        OpCase{"maxNTwoAlone", {3, 7, 2}, {opMaxN}, 7.0},
        OpCase{"maxNFloor", {-1e30, -1e25, 2}, {opMaxN}, -1e20},
        OpCase{"clamp", {5, 0, 10}, {opClamp}, 5.0},
        OpCase{"clampBelow", {-5, 0, 10}, {opClamp}, 0.0},
        OpCase{"clampCrossedUpperWins", {5, 20, 10}, {opClamp}, 10.0},
        OpCase{"sub", {3, 7}, {opSub}, -4.0},
        OpCase{"mul", {3, 7}, {opMul}, 21.0},
        OpCase{"add", {3, 7}, {opAdd}, 10.0},
        OpCase{"roundUp", {2.5}, {opRound}, 3.0},
        OpCase{"roundDown", {-2.5}, {opRound}, -3.0},
        OpCase{"twoValuesLeft", {3, 7}, {}, std::nan("")},
        OpCase{"noValueLeft", {}, {}, std::nan("")}),
    [](const ::testing::TestParamInfo<OpCase>& info) { return std::string(info.param.name); });

// The words 99 and -3 are neither ops nor operands and are skipped, so 4 halved gives 2.
TEST(CLayoutSolver, UnknownWordsAreSkipped) {
    CLayoutSolver s;
    const std::int32_t n = s.allocNode(nullptr);
    CLayoutProgram p;
    p.constant(s.addConstant(4.0));
    p.add(99);
    p.add(-3);
    p.op(opHalf);
    s.setProgram(n, p);
    EXPECT_EQ(s.value(n), 2.0);
}

// 100.005 is 5e-5 away from 100 in relative terms, so it shares the entry. 100.05 is 5e-4 away and
// gets its own entry. 1e-300 does not share with 0.
TEST(CLayoutSolver, ConstantsWithinARelativeTenThousandthShareAnEntry) {
    CLayoutSolver s;
    const std::int32_t hundred = s.addConstant(100.0);
    EXPECT_EQ(s.addConstant(100.005), hundred);
    EXPECT_NE(s.addConstant(100.05), hundred);
    const std::int32_t zero = s.addConstant(0.0);
    EXPECT_NE(s.addConstant(1e-300), zero);
    EXPECT_EQ(s.addConstant(0.0), zero);
}

// Before the free, b = 4 + other (0) + 1 = 5. Freeing a removes b's whole program, including its
// link to other, so b keeps 5 whatever other or the reused id later hold.
TEST(CLayoutSolver, FreeingANodeLeavesItsReadersWithTheirLastValues) {
    CLayoutSolver s;
    const std::int32_t a = s.allocNode(nullptr), b = s.allocNode(nullptr), other = s.allocNode(nullptr);
    s.setConstant(a, 4.0);
    CLayoutProgram p;
    s.setProgram(b, p.node(a).node(other).op(opAdd).constant(s.addConstant(1.0)).op(opAdd));
    EXPECT_EQ(s.value(b), 5.0);
    s.freeNode(a);
    EXPECT_TRUE(s.node(b).program.isEmpty());
    EXPECT_EQ(s.node(other).dependents.count(), 0);   // b no longer reads it either
    s.setConstant(other, 1.0);
    EXPECT_EQ(s.value(b), 5.0);
    EXPECT_EQ(s.value(b), 5.0);
    // The freed id is handed out again, but the new node starts with no readers.
    const std::int32_t again = s.allocNode(nullptr);
    EXPECT_EQ(again, a);
    s.setConstant(again, 50.0);   // the new node is not read by b
    EXPECT_EQ(s.value(b), 5.0);
}

// Each bad program produces one log line, leaves the node with no program and its old value 8, and
// adds no reader to a. Bad programs here include too many loads, stack underflow, out-of-range
// ids, a maxN count that is not a constant, and opNode with no operand.
TEST(CLayoutSolver, MalformedProgramsAreRefusedWithALogLine) {
    CLayoutSolver s;
    const std::int32_t n = s.allocNode(nullptr);
    const std::int32_t a = s.allocNode(nullptr);
    s.setConstant(n, 8.0);
    CLayoutProgram underflow, badNode, badConst, tooDeep, countUnknown, missingOperand;
    underflow.constant(s.addConstant(1.0)).op(opAdd);
    badNode.node(999999);
    badConst.constant(9999);
    for (int i = 0; i <= CLayoutSolver::kStackSize; ++i)
        tooDeep.node(a);
    for (int i = 0; i < CLayoutSolver::kStackSize; ++i)
        tooDeep.op(opAdd);
    countUnknown.node(a).node(a).op(opMaxN);   // the count must be a constant
    missingOperand.add(opNode);
    for (const CLayoutProgram* p : {&underflow, &badNode, &badConst, &tooDeep, &countUnknown, &missingOperand}) {
        CLogCapture log;
        s.setProgram(n, *p);
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_NE(log.lines()[0].find("Invalid layout program"), std::string::npos);
        EXPECT_TRUE(s.node(n).program.isEmpty());
        EXPECT_EQ(s.value(n), 8.0);
        EXPECT_EQ(s.node(a).dependents.count(), 0);
    }
    // Exactly kStackSize loads of 0.5, added together, are accepted. The result, 128, equals
    // kStackSize / 2.
    CLayoutProgram deepButValid;
    for (int i = 0; i < CLayoutSolver::kStackSize; ++i)
        deepButValid.node(a);
    for (int i = 1; i < CLayoutSolver::kStackSize; ++i)
        deepButValid.op(opAdd);
    s.setConstant(a, 0.5);
    CLogCapture log;
    s.setProgram(n, deepButValid);
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(s.value(n), 128.0);
}

// Duplicate requests of the same area are kept once, so there are 2 rebuild entries. forgetOwner
// removes area 1 from every list, and the redraw list is left empty rather than null. Taking a
// list hands it over, and the next request starts a new one.
TEST(CLayoutSolver, PendingListsHoldEachAreaOnceAndAreTakenWhole) {
    Owners fakeOwner;
    CLayoutSolver s;
    EXPECT_EQ(s.rebuildList(), nullptr);
    s.requestRebuild(fakeOwner(1));
    s.requestRebuild(fakeOwner(2));
    s.requestRebuild(fakeOwner(1));
    s.requestRedraw(fakeOwner(1));
    s.requestContentUpdate(fakeOwner(2));
    ASSERT_NE(s.rebuildList(), nullptr);
    EXPECT_EQ(s.rebuildList()->count(), 2);
    s.forgetOwner(fakeOwner(1));
    EXPECT_EQ(s.rebuildList()->count(), 1);
    EXPECT_EQ(s.redrawList()->count(), 0);
    CLayoutAreaList* taken = s.takeRebuildList();
    EXPECT_EQ(s.rebuildList(), nullptr);
    s.requestRebuild(fakeOwner(3));
    EXPECT_EQ(taken->count(), 1);
    EXPECT_EQ((*taken)[0], fakeOwner(2));
    EXPECT_EQ(s.rebuildList()->count(), 1);
    delete taken;
}

TEST(CLayoutSolver, AKeptOrderFollowsLaterLinkChanges) {
    // 100 nodes read the source, so its evaluation order is kept; then one of them is made to read
    // the last of the others as well, which must now be evaluated before it.
    CLayoutSolver s;
    const std::int32_t source = s.allocNode(nullptr);
    const std::int32_t two = s.addConstant(2.0);
    std::vector<std::int32_t> readers;
    for (int i = 0; i < 100; ++i) {
        readers.push_back(s.allocNode(nullptr));
        CLayoutProgram p;
        s.setProgram(readers.back(), p.node(source).constant(two).op(opMul));
    }
    s.setConstant(source, 1.0);
    s.setConstant(source, 2.0);   // through the kept order
    EXPECT_EQ(s.value(readers[99]), 4.0);
    CLayoutProgram sum;
    // readers[0] now reads readers[99]. At source 3, readers[99] = 6, so readers[0] = 3 + 6 = 9
    // only if readers[99] is evaluated first.
    s.setProgram(readers[0], sum.node(source).node(readers[99]).op(opAdd));
    s.setConstant(source, 3.0);
    EXPECT_EQ(s.value(readers[99]), 6.0);
    EXPECT_EQ(s.value(readers[0]), 9.0);
    CLayoutProgram sameNodesOtherOp;
    // Same nodes with a different op still replace the program: at 3 this gives 3 − 6 = -3, and at
    // 5 it gives 5 − 10 = -5.
    s.setProgram(readers[0], sameNodesOtherOp.node(source).node(readers[99]).op(opSub));
    EXPECT_EQ(s.value(readers[0]), -3.0);
    s.setConstant(source, 5.0);
    EXPECT_EQ(s.value(readers[0]), -5.0);
}

TEST(CLayoutSolver, AKeptOrderComputesWhatAFreshEvaluationComputes) {
    // Readers of every operation, with node and constant operands on either side and nested
    // operations, follow a source often enough to be evaluated through its kept order; each value
    // must equal that of the same program set anew on a node of its own in a twin solver, starting
    // from the reader's last value (kept when the result is infinite or two values are left).
    CLayoutSolver s, twin;
    std::int32_t src = 0, a = 0, b = 0, zero = 0, k1 = 0, k2 = 0, two = 0;
    // Both solvers get the same calls in the same order, and the programs built from these ids
    // serve both. This relies on each solver handing out the same ids and constant indices for the
    // same calls.
    for (CLayoutSolver* solver : {&twin, &s}) {
        src = solver->allocNode(nullptr);
        a = solver->allocNode(nullptr);
        b = solver->allocNode(nullptr);
        zero = solver->allocNode(nullptr);
        solver->setConstant(a, 3.5);
        solver->setConstant(b, -2.25);
        k1 = solver->addConstant(0.75);
        k2 = solver->addConstant(40.0);
        two = solver->addConstant(2.0);
    }
    using P = CLayoutProgram;
    std::vector<P> programs;
    for (ELayoutOp op : {opAdd, opSub, opMul, opDiv, opMax, opMin}) {
        programs.push_back(P().node(src).node(a).op(op));
        programs.push_back(P().node(a).node(src).op(op));
        programs.push_back(P().node(src).constant(k1).op(op));
        programs.push_back(P().constant(k2).node(src).op(op));
        programs.push_back(P().node(src).node(a).op(opAdd).node(b).node(src).op(opMul).op(op));
    }
    for (ELayoutOp op : {opClamp, opDivOr}) {
        programs.push_back(P().node(src).node(a).node(b).op(op));
        programs.push_back(P().node(a).node(src).node(b).op(op));
        programs.push_back(P().node(a).node(b).node(src).op(op));
        programs.push_back(P().node(src).constant(k1).constant(k2).op(op));
        programs.push_back(P().node(src).node(zero).node(b).op(op));
        programs.push_back(P().node(a).node(src).op(opMul).node(b).node(src).op(opSub).node(a).op(op));
    }
    for (ELayoutOp op : {opHalf, opFloor, opRound})
        programs.push_back(P().node(src).constant(k1).op(opMul).op(op));
    // Rounding right after an operation, after a load and twice in a row.
    for (ELayoutOp op : {opAdd, opSub, opMul, opDiv, opMax, opMin}) {
        programs.push_back(P().node(src).node(a).op(op).op(opRound));
        programs.push_back(P().node(src).constant(k1).op(op).op(opRound));
        programs.push_back(P().node(a).node(b).op(opAdd).node(src).op(op).op(opRound));
    }
    for (ELayoutOp op : {opClamp, opDivOr}) {
        programs.push_back(P().node(src).node(b).node(a).op(op).op(opRound));
        programs.push_back(P().node(src).node(a).node(b).op(op).op(opRound).op(opRound));
        programs.push_back(P().node(b).node(src).node(a).op(op).op(opRound));
    }
    programs.push_back(P().node(src).op(opRound));
    programs.push_back(P().node(a).node(src).op(opRound).op(opSub));
    programs.push_back(P().node(src).node(a).op(opAdd).op(opRound).node(b).op(opMul).op(opRound));
    programs.push_back(P().node(src));
    programs.push_back(P().node(src).node(a).node(b).constant(two).op(opMaxN));
    programs.push_back(P().node(src).op(ELayoutOp(99)).node(a).op(opAdd));
    programs.push_back(P().node(src).node(a).node(b).constant(k1).op(opAdd).op(opMul).op(opSub));
    programs.push_back(P().node(src).node(a));   // leaves two values: never stored
    // Pads the list to 80 readers of the form src × 2, so the source has enough readers.
    while (programs.size() < 80)
        programs.push_back(P().node(src).constant(two).op(opMul));
    std::vector<std::int32_t> readers;
    for (const P& p : programs) {
        readers.push_back(s.allocNode(nullptr));
        s.setProgram(readers.back(), p);
    }
    s.setConstant(src, 100.0);   // finds and keeps the order
    for (double v : {1.0, 2.5, -3.75, 0.0, 3.5, -2.25, 1e6, 0.5, -3.0, -4.0, -1.5, 0.7}) {
        std::vector<double> before;
        for (std::int32_t r : readers)
            before.push_back(s.value(r));
        s.setConstant(src, v);
        twin.setConstant(src, v);
        for (std::size_t i = 0; i < programs.size(); ++i) {
            // Each program gets a new node seeded with the reader's previous value, so results
            // that are not stored compare equal. The node is freed afterwards, which keeps the
            // twin from growing.
            const std::int32_t fresh = twin.allocNode(nullptr);
            twin.setConstant(fresh, before[i]);
            twin.setProgram(fresh, programs[i]);
            EXPECT_EQ(s.value(readers[i]), twin.value(fresh)) << "program " << i << " at " << v;
            twin.freeNode(fresh);
        }
    }
}
