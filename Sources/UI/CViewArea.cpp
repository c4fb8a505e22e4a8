/*
 * Lays out a tree of rectangular view areas. Each area's sizes, borders and placements become
 * small stack programs over solver nodes, and the solved values are read back as rectangles. The
 * root creates and owns the CLayoutSolver and scale record; every descendant shares them and
 * allocates its own variable nodes. Setters replace a variable's program or constant and queue a
 * rebuild of the area or its parent. Rebuild groups inline children into rows, derives compact
 * sizes and runs the edge, inline and overlay passes that give each child its placement programs.
 * processPending then drains the solver's rebuild, changed and content lists in that order, and
 * updateRects clips each area's rectangles against its ancestors and reports them to its
 * CViewAreaUpdateHandler.
 */
#include "UI/CViewArea.h"

#include "Core/CError.h"
#include "Core/CString.h"
#include "Core/Log.h"
#include "Core/Numeric.h"
#include "UI/CLayoutChangeStamp.h"
#include "UI/CViewAreaUpdateHandler.h"

#include <cmath>
#include <cstdio>

namespace tal {

namespace {

// Every non-empty CMaxFold ends with a max against this floor, so a fold whose values all lie
// below it yields -1e20.
constexpr double kMaxFloor = -1e20;
// Default for both maximum sizes, set in the constructor as a pixel value through setVariable with
// kind kSizeFixed.
constexpr double kDefaultMaxSize = 999999.0;

// Relative tolerance test against 1.0. Callers use it to leave out a multiplication by a fraction,
// and emitLimitAndRound uses it to decide whether a compact-percent size is rounded.
bool isOne(double f) noexcept { return std::fabs(f - 1.0) <= std::fabs(f) * kRelativeEpsilon + kRelativeEpsilon; }
// Clamps to [0, 1], so 1.3 gives 1 and -0.2 gives 0. A NaN fails both comparisons and is returned
// unchanged.
double limitFraction(double f) noexcept { return f < 0.0 ? 0.0 : (f > 1.0 ? 1.0 : f); }
// Relies on the edge placement codes being numbered consecutively from kPlaceFull to kPlaceRight.
bool isEdgeCode(int code) noexcept { return code >= CViewArea::kPlaceFull && code <= CViewArea::kPlaceRight; }
// Balanced and percent sizes depend on the space the parent hands out. Compact sizes, fixed row
// lengths and fixed row thicknesses therefore leave them out.
bool isFlexibleKind(int kind) noexcept { return kind == CViewArea::kSizeBalanced || kind == CViewArea::kSizePercent; }

// The largest of the values pushed one by one and -1e20, or 0 when none was pushed: a running fold
// keeps the evaluation stack shallow however many values there are.
class CMaxFold {
public:
    CMaxFold(CLayoutProgram& program, CLayoutSolver& solver) : mProgram(program), mSolver(solver) {}
    // From the second value on, each push folds the top two stack entries with opMax. The stack
    // then holds the running maximum plus at most one new value.
    void valuePushed() {
        if (++mCount > 1)
            mProgram.op(opMax);
    }
    // Closes the fold. With no values it pushes 0; otherwise it adds one more max against
    // kMaxFloor. Example: pushes of 3 and 5 emit 3 5 max, and finish adds -1e20 max, leaving 5.
    void finish() {
        if (mCount == 0) {
            mProgram.constant(mSolver.addConstant(0.0));
            return;
        }
        mProgram.constant(mSolver.addConstant(kMaxFloor)).op(opMax);
    }
    int count() const noexcept { return mCount; }

private:
    CLayoutProgram& mProgram;
    CLayoutSolver& mSolver;
    // Number of values pushed; it decides whether valuePushed emits opMax and which form finish
    // takes.
    int mCount = 0;
};

// Replaces r with its overlap with b. The horizontal overlap is tested first, and an empty one
// returns early. When there is no overlap only width and height become 0, and r keeps its x and y.
// Example: r {0,0,10,10} and b {5,5,10,10} give {5,5,5,5}.
[[gnu::always_inline]] inline void intersect(CAreaRect& r, const CAreaRect& b) noexcept {
    const double nx = r.x > b.x ? r.x : b.x;
    const double right = b.x + b.width < r.x + r.width ? b.x + b.width : r.x + r.width;
    const double nw = right - nx;
    if (nw <= 0.0) {
        r.width = r.height = 0.0;
        return;
    }
    const double ny = r.y > b.y ? r.y : b.y;
    const double bottom = b.y + b.height < r.y + r.height ? b.y + b.height : r.y + r.height;
    const double nh = bottom - ny;
    if (nh <= 0.0) {
        r.width = r.height = 0.0;
        return;
    }
    r = CAreaRect{nx, ny, nw, nh};
}

// The variables one axis of a size uses.
struct CAxisVars {
    // Indices into mVarNodes for one axis; start means left or top and end means right or bottom.
    int size, ref, outerStart, outerEnd, innerStart, innerEnd, scroller, compact, minSize, maxSize;
};
constexpr CAxisVars kWidthVars{CViewArea::vWidth, CViewArea::vRefWidth, CViewArea::vOuterLeft, CViewArea::vOuterRight,
                               CViewArea::vInnerLeft, CViewArea::vInnerRight, CViewArea::vScrollerWidth,
                               CViewArea::vCompactWidth, CViewArea::vMinWidth, CViewArea::vMaxWidth};
constexpr CAxisVars kHeightVars{CViewArea::vHeight, CViewArea::vRefHeight, CViewArea::vOuterTop, CViewArea::vOuterBottom,
                                CViewArea::vInnerTop, CViewArea::vInnerBottom, CViewArea::vScrollerHeight,
                                CViewArea::vCompactHeight, CViewArea::vMinHeight, CViewArea::vMaxHeight};

} // namespace

// --- life cycle ---

CViewArea::CViewArea(CViewAreaUpdateHandler* owner, CViewArea* parent, bool isScrollable)
    : mOwner(owner), mParent(parent), mIsScrollable(isScrollable) {
    // -1 marks a variable with no node, and the destructor frees only ids of 0 or more. Variables
    // from kPlainVarCount on stay -1 unless the area is scrollable.
    for (int i = 0; i < kVarCount; ++i) {
        mVarNodes[i] = -1;
        mVarValues[i] = nullptr;
    }
    // A child shares the root's solver, scale record and both scale nodes. It joins its parent's
    // children, asks the parent to rebuild so it gets placed, and inherits the parent's
    // scroller-strip flag and shown state.
    if (parent != nullptr) {
        mRoot = parent->mRoot;
        mSolver = parent->mSolver;
        mScaleRecord = parent->mScaleRecord;
        for (int i = 0; i < 2; ++i) {
            mScaleNodes[i] = mRoot->mScaleNodes[i];
            mScaleValues[i] = mRoot->mScaleValues[i];
        }
        parent->mChildren.add(this);
        parent->requestOwnRebuild();
        mIsInScrollerStrip = parent->mIsInScrollerStrip;
        mIsShown = parent->mIsShown;
    } else {
        // The root is always placed full and owns the solver and scale record. Its scale node 0
        // holds the window scale and node 1 the ratio given to setWindowScale, both starting at
        // 1.0.
        mPlacement = kPlaceFull;
        mRoot = this;
        mScaleRecord = new CScaleRecord();
        mSolver = new CLayoutSolver();
        for (int i = 0; i < 2; ++i) {
            mScaleNodes[i] = mSolver->allocNode(this, &mScaleValues[i]);
            mSolver->setConstant(mScaleNodes[i], 1.0);
        }
    }
    // Scrollable areas allocate the full set, including offsets, ratios and scroller sizes; plain
    // areas stop at kPlainVarCount.
    const int count = isScrollable ? kVarCount : kPlainVarCount;
    for (int i = 0; i < count; ++i)
        mVarNodes[i] = mSolver->allocNode(this, &mVarValues[i]);
    // Every area starts with fixed 999999-pixel maximum sizes, which are the upper bounds
    // emitLimitAndRound clamps to.
    setVariable(vMaxWidth, true, true, kDefaultMaxSize);
    mMaxWidthKind = kSizeFixed;
    setVariable(vMaxHeight, true, true, kDefaultMaxSize);
    mMaxHeightKind = kSizeFixed;
    // Ratios start at the larger of the minimum ratio and 1.
    if (isScrollable) {
        mSolver->setConstant(mVarNodes[vRatioX], mMinRatioX > 1.0 ? mMinRatioX : 1.0);
        mSolver->setConstant(mVarNodes[vRatioY], mMinRatioY > 1.0 ? mMinRatioY : 1.0);
    }
}

// Leaves any rebuild or content batch of a running processPending, so the pass never reaches a
// destroyed area.
CViewArea::~CViewArea() {
    if (mRebuildBatch != nullptr)
        mRebuildBatch->remove(this);
    if (mContentBatch != nullptr)
        mContentBatch->remove(this);
    // The area's changed-batch slot becomes null, and processPending skips null slots.
    leaveChangedBatch();
    mSolver->forgetOwner(this);
    // Both sides of each match link are cut: the target's follower list drops this area, and no
    // follower keeps a pointer to it.
    if (mMatchTarget != nullptr)
        mMatchTarget->mMatchedBy.remove(this);
    for (CViewArea* follower : mMatchedBy)
        follower->mMatchTarget = nullptr;
    // Children are detached, not destroyed.
    for (CViewArea* child : mChildren)
        child->mParent = nullptr;
    // The parent loses this child and rebuilds without it.
    if (mParent != nullptr) {
        mParent->mChildren.remove(this);
        mParent->requestOwnRebuild();
    }
    freeInlineRows();
    // The root deletes the solver itself, so it returns before the per-node frees a child needs.
    // freeInlineRows has already run against the live solver.
    if (mRoot == this) {
        delete mSolver;
        delete mScaleRecord;
        return;
    }
    for (int i = 0; i < kVarCount; ++i)
        if (mVarNodes[i] >= 0)
            mSolver->freeNode(mVarNodes[i]);
}

// An area already waiting in a rebuild batch of a running processPending will be rebuilt there. It
// is not queued again; noteLayoutChange is called instead.
void CViewArea::requestOwnRebuild() {
    if (mRebuildBatch == nullptr)
        mSolver->requestRebuild(this);
    else
        noteLayoutChange();
}

// Used when a property changes how the parent places this area. The root has no parent, so nothing
// is requested for it.
void CViewArea::requestParentRebuild() {
    if (mParent != nullptr)
        mParent->requestOwnRebuild();
}

// --- queries ---

void CViewArea::getOpaqueRect(CAreaRect& r) const noexcept {
    // Shrinks r by the opaque border scaled to pixels. Example: a left border of 2 at scale 1.5
    // moves x right by 3 and reduces width by 3 plus the scaled right border.
    const double s = windowScale();
    r.x += mOpaqueBorder[1] * s;
    r.y += mOpaqueBorder[3] * s;
    r.width -= (mOpaqueBorder[1] + mOpaqueBorder[2]) * s;
    r.height -= (mOpaqueBorder[3] + mOpaqueBorder[0]) * s;
}

// Writes five log lines of this area's solved values; snprintf cuts any line past 1023 characters.
// Borders print in top, right, bottom, left order.
void CViewArea::dumpDebugInfo(const CString& prefix) const {
    const char* p = prefix.chars8();
    char line[1024];
    std::snprintf(line, sizeof line, "%s* COMPACT-SIZE: %.1f %.1f (AUTO %i %i)", p, value(vCompactWidth),
                  value(vCompactHeight), int(mIsAutoCompactWidth), int(mIsAutoCompactHeight));
    writeLog(line, true);
    std::snprintf(line, sizeof line, "%s* CLIP-AREA: %.1f %.1f %.1f %.1f", p, value(vX), value(vY), value(vWidth),
                  value(vHeight));
    writeLog(line, true);
    std::snprintf(line, sizeof line, "%s* INNER-BORDER: %.1f %.1f %.1f %.1f", p, value(vInnerTop), value(vInnerRight),
                  value(vInnerBottom), value(vInnerLeft));
    writeLog(line, true);
    std::snprintf(line, sizeof line, "%s* OUTER-BORDER: %.1f %.1f %.1f %.1f", p, value(vOuterTop), value(vOuterRight),
                  value(vOuterBottom), value(vOuterLeft));
    writeLog(line, true);
    std::snprintf(line, sizeof line, "%s* PLACEMENT: %.1f %.1f %.1f %.1f | %.1f %.1f", p, value(vPlaceX), value(vPlaceY),
                  value(vPlaceWidth), value(vPlaceHeight), value(vRefWidth), value(vRefHeight));
    writeLog(line, true);
}

// --- plain setters ---

void CViewArea::setAlignmentH(int code) {
    // An unchanged code returns early, so no rebuild is requested. A negative code aligns at the
    // start, 0 centres and a positive code aligns at the end, as sign and emitAlignment read it.
    if (code == mAlignmentH)
        return;
    mAlignmentH = code;
    requestParentRebuild();
}

void CViewArea::setAlignmentV(int code) {
    if (code == mAlignmentV)
        return;
    mAlignmentV = code;
    requestParentRebuild();
}

// Inline alignment affects how this area places its own inline children, so it rebuilds itself.
// There is no early return, so repeating the same code still queues a rebuild.
void CViewArea::setInlineAlignmentH(int code) {
    mInlineAlignmentH = code;
    requestOwnRebuild();
}

void CViewArea::setInlineAlignmentV(int code) {
    mInlineAlignmentV = code;
    requestOwnRebuild();
}

// Switches this area's inline children between rows (false) and columns (true).
void CViewArea::setInlineVertical(bool flag) {
    mIsInlineVertical = flag;
    requestOwnRebuild();
}

// buildInlineRows honours this flag even on a hidden inline child, so a hidden child still starts
// a new row. The parent builds the rows, so the parent rebuilds.
void CViewArea::setNewInlineRow(bool flag) {
    mIsNewInlineRow = flag;
    requestParentRebuild();
}

// Stored in bottom, left, right, top order like mSpread. Nothing is queued; getOpaqueRect reads
// the new border when it is next called.
void CViewArea::setOpaqueBorder(bool isOpaque, double left, double top, double right, double bottom) {
    mIsOpaque = isOpaque;
    mOpaqueBorder[0] = bottom;
    mOpaqueBorder[1] = left;
    mOpaqueBorder[2] = right;
    mOpaqueBorder[3] = top;
}

// Stored in logical units by dividing by the current window scale; updateRects multiplies back by
// the scale in force at that time. Example: 3 pixels at scale 1.5 store 2, which becomes 4 pixels
// at scale 2. Only the rectangles are queued, not a rebuild.
void CViewArea::setSpreadBottom(double pixels) {
    mSpread[0] = pixels / windowScale();
    mSolver->markChanged(this);
}

void CViewArea::setSpreadLeft(double pixels) {
    mSpread[1] = pixels / windowScale();
    mSolver->markChanged(this);
}

void CViewArea::setSpreadRight(double pixels) {
    mSpread[2] = pixels / windowScale();
    mSolver->markChanged(this);
}

void CViewArea::setSpreadTop(double pixels) {
    mSpread[3] = pixels / windowScale();
    mSolver->markChanged(this);
}

// -1 clips by scrolling ancestors, -2 by the window only, and other values go to clipFromLevel.
// The report is forced so the owner hears of it even if the rectangles come out unchanged.
void CViewArea::setUnclipLevel(int level) {
    mUnclipLevel = level;
    mIsForceReport = true;
    mSolver->markChanged(this);
}

// Makes the next updateRects report to the owner even if nothing changed.
void CViewArea::requestReport() {
    mIsForceReport = true;
    mSolver->markChanged(this);
}

// The root always stays full. A scroller code needs a scrolling parent; otherwise the area logs
// and falls back to inline.
void CViewArea::setPlacement(int code) {
    if (mParent == nullptr)
        return;
    mPlacement = code;
    if (code >= kPlaceScrollerH && code <= kPlaceScrollerP) {
        mIsInScrollerStrip = true;
        if (!mParent->mIsScrollable) {
            char line[96];
            std::snprintf(line, sizeof line, "Invalid placement %i, parent view does not support scrolling", code);
            writeLog(line, true);
            mPlacement = kPlaceInline;
        }
    }
    // A full placement drops the automatic compact width.
    if (code == kPlaceFull)
        mIsAutoCompactWidth = false;
    requestParentRebuild();
}

// Keeps the link two-way: the old target forgets this follower and the new one records it. The
// destructors on both sides rely on these lists. No rebuild is requested.
void CViewArea::setMatchTarget(CViewArea* target) {
    if (target == mMatchTarget)
        return;
    if (mMatchTarget != nullptr)
        mMatchTarget->mMatchedBy.remove(this);
    mMatchTarget = target;
    if (target != nullptr)
        target->mMatchedBy.add(this);
}

// The root's visibility cannot be changed here.
void CViewArea::setVisible(bool flag) {
    if (mParent == nullptr)
        return;
    mIsVisible = flag;
    updateShown();
}

// An area is shown when it is visible and every ancestor is shown. Recursion stops at areas whose
// state does not change, and each area that flips asks its parent to rebuild.
void CViewArea::updateShown() {
    const bool shown = mParent == nullptr ? mIsVisible : (mParent->mIsShown && mIsVisible);
    if (shown == mIsShown)
        return;
    mIsShown = shown;
    for (CViewArea* child : mChildren)
        child->updateShown();
    requestParentRebuild();
}

// Any area forwards the call to the root, whose scale nodes all areas share. Node 0 takes the
// scale and node 1 takes the ratio used for snapping root sizes.
void CViewArea::setWindowScale(double scale, double ratio) {
    if (mRoot != this) {
        mRoot->setWindowScale(scale, ratio);
        return;
    }
    mSolver->setConstant(mScaleNodes[0], scale);
    mSolver->setConstant(mScaleNodes[1], ratio);
}

// --- size programs ---

void CViewArea::setVariable(int var, bool isRounded, bool isPixels, double x) {
    // Zero or NaN fails this test and stores constant 0 instead of a program. Otherwise the value
    // becomes k times the live scale, where pixel values are first divided by the current scale.
    // Example: 10 pixels at scale 2 give k = 5, so 10 now and 15 at scale 3. Logical values are
    // simply multiplied by the scale.
    if (!(std::fabs(x) > std::fabs(x) * kRelativeEpsilon)) {
        mSolver->setConstant(mVarNodes[var], 0.0);
        return;
    }
    const double k = isPixels ? x / windowScale() : x;
    CLayoutProgram p;
    p.constant(mSolver->addConstant(k)).node(mScaleNodes[0]).op(opMul);
    if (isRounded)
        p.op(opRound);
    mSolver->setProgram(mVarNodes[var], p);
}

// r divided by the parent's count of placed children when that is non-zero, else r.
void CViewArea::emitShare(CLayoutProgram& p, int refVar) const {
    // Pushes r, count, r, then opDivOr. Example: a reference of 300 with 3 placed children gives
    // 100.
    p.node(mVarNodes[refVar]).node(mParent->mVarNodes[vPlacedCount]).node(mVarNodes[refVar]).op(opDivOr);
}

// Clamps the size on the stack between the min and max variables, then rounds. Compact and fixed
// root sizes snap to a multiple of the ratio: 100.6 with ratio 2 goes 50.3, 50, 100, 100. A
// compact-percent size with a fraction other than 1 stays unrounded.
void CViewArea::emitLimitAndRound(CLayoutProgram& p, bool isWidth, int kind, double fraction) const {
    const CAxisVars& a = isWidth ? kWidthVars : kHeightVars;
    p.node(mVarNodes[a.minSize]).node(mVarNodes[a.maxSize]).op(opClamp);
    const bool snaps = mRoot == this && (kind == kSizeCompact || kind == kSizeFixed);
    if (snaps)
        p.node(mScaleNodes[1]).op(opDiv).op(opRound).node(mScaleNodes[1]).op(opMul).op(opRound);
    else if (kind != kSizeCompactPercent || isOne(fraction))
        p.op(opRound);
}

// Builds the size program for one axis, runs it through emitLimitAndRound and records the kind. An
// unknown kind returns with nothing changed. For kSizeFixed the fraction argument is a pixel
// count.
void CViewArea::setWidthKindProgram(bool isWidth, int kind, double fraction) {
    const CAxisVars& a = isWidth ? kWidthVars : kHeightVars;
    CLayoutProgram p;
    switch (kind) {
    // Balanced: the parent's share of the reference size, less both outer borders. A root gets 0.
    case kSizeBalanced:
        if (mParent == nullptr) {
            p.constant(mSolver->addConstant(0.0));
        } else {
            emitShare(p, a.ref);
            p.node(mVarNodes[a.outerStart]).op(opSub).node(mVarNodes[a.outerEnd]).op(opSub);
        }
        break;
    // Compact: the compact size plus both inner borders, plus the scroller strip on scrollable
    // areas.
    case kSizeCompact:
        p.node(mVarNodes[a.compact]).node(mVarNodes[a.innerStart]).op(opAdd).node(mVarNodes[a.innerEnd]).op(opAdd);
        if (mIsScrollable)
            p.node(mVarNodes[a.scroller]).op(opAdd);
        break;
    case kSizeCompactPercent:
        // A root has no parent compact size: only its own reference size counts.
        if (mParent != nullptr)
            p.node(mParent->mVarNodes[a.compact]);
        else
            p.constant(mSolver->addConstant(0.0));
        // Takes the larger of the parent's compact size and the reference less outer borders, then
        // scales it by the fraction, which is not clamped on this path.
        p.node(mVarNodes[a.ref]).node(mVarNodes[a.outerStart]).op(opSub).node(mVarNodes[a.outerEnd]).op(opSub).op(opMax);
        if (!isOne(fraction))
            p.constant(mSolver->addConstant(fraction)).op(opMul);
        break;
    // Full: the reference less both outer borders, widened by the scroller on scrollable areas.
    case kSizeFull:
        p.node(mVarNodes[a.ref]).node(mVarNodes[a.outerStart]).op(opSub).node(mVarNodes[a.outerEnd]).op(opSub);
        if (mIsScrollable)
            p.node(mVarNodes[a.scroller]).op(opAdd);
        break;
    case kSizeFixed: {
        // Negative pixels become 0. The root also stores the raw argument as its clip width or
        // height.
        const double pixels = fraction > 0.0 ? fraction : 0.0;
        p.constant(mSolver->addConstant(pixels / windowScale())).node(mScaleNodes[0]).op(opMul);
        if (mRoot == this)
            (isWidth ? mClipRect.width : mClipRect.height) = fraction;
        break;
    }
    // Percent: the reference times the fraction, less the outer borders. Example: 400 at 0.25 with
    // borders of 5 and 5 gives 90.
    case kSizePercent:
        p.node(mVarNodes[a.ref]);
        if (!isOne(fraction))
            p.constant(mSolver->addConstant(fraction)).op(opMul);
        p.node(mVarNodes[a.outerStart]).op(opSub).node(mVarNodes[a.outerEnd]).op(opSub);
        break;
    default:
        return;
    }
    emitLimitAndRound(p, isWidth, kind, fraction);
    (isWidth ? mWidthKind : mHeightKind) = kind;
    mSolver->setProgram(mVarNodes[a.size], p);
}

void CViewArea::setWidthBalanced() { setWidthKindProgram(true, kSizeBalanced, 1.0); }
void CViewArea::setWidthCompact() { setWidthKindProgram(true, kSizeCompact, 1.0); }
void CViewArea::setWidthCompactPercent(double f) { setWidthKindProgram(true, kSizeCompactPercent, f); }
void CViewArea::setWidthFull() { setWidthKindProgram(true, kSizeFull, 1.0); }
void CViewArea::setFixedWidth(double pixels) { setWidthKindProgram(true, kSizeFixed, pixels); }
void CViewArea::setWidthPercent(double f) { setWidthKindProgram(true, kSizePercent, limitFraction(f)); }
void CViewArea::setHeightBalanced() { setWidthKindProgram(false, kSizeBalanced, 1.0); }
void CViewArea::setHeightCompact() { setWidthKindProgram(false, kSizeCompact, 1.0); }
void CViewArea::setHeightCompactPercent(double f) { setWidthKindProgram(false, kSizeCompactPercent, f); }
void CViewArea::setHeightFull() { setWidthKindProgram(false, kSizeFull, 1.0); }
void CViewArea::setFixedHeight(double pixels) { setWidthKindProgram(false, kSizeFixed, pixels); }
void CViewArea::setHeightPercent(double f) { setWidthKindProgram(false, kSizePercent, limitFraction(f)); }

// Minimum and maximum sizes: unclamped, unrounded programs (the pixel forms go through setVariable).
void CViewArea::setMinMaxProgram(int var, int kind, double fraction) {
    // The axis follows the variable. The kind is recorded in the matching field at the end, where
    // vMaxHeight takes the default branch.
    const bool isWidth = var == vMinWidth || var == vMaxWidth;
    const CAxisVars& a = isWidth ? kWidthVars : kHeightVars;
    CLayoutProgram p;
    switch (kind) {
    // Balanced on a root sets constant 0 and leaves p empty, so no program is set below; the kind
    // is still recorded.
    case kSizeBalanced:
        if (mParent == nullptr) {
            mSolver->setConstant(mVarNodes[var], 0.0);
            break;
        }
        emitShare(p, a.ref);
        p.node(mVarNodes[a.outerStart]).op(opSub).node(mVarNodes[a.outerEnd]).op(opSub);
        break;
    case kSizeCompact:
        p.node(mVarNodes[a.compact]).node(mVarNodes[a.innerStart]).op(opAdd).node(mVarNodes[a.innerEnd]).op(opAdd);
        if (mIsScrollable)
            p.node(mVarNodes[a.scroller]).op(opAdd);
        break;
    // Fixed goes through setVariable as rounded pixels, with negative values becoming 0; p stays
    // empty.
    case kSizeFixed:
        setVariable(var, true, true, fraction > 0.0 ? fraction : 0.0);
        break;
    // The fraction is clamped to [0, 1] here. Min and max programs are neither clamped nor
    // rounded.
    case kSizePercent:
        p.node(mVarNodes[a.ref]).constant(mSolver->addConstant(limitFraction(fraction))).op(opMul);
        p.node(mVarNodes[a.outerStart]).op(opSub).node(mVarNodes[a.outerEnd]).op(opSub);
        break;
    default:
        return;
    }
    if (!p.isEmpty())
        mSolver->setProgram(mVarNodes[var], p);
    switch (var) {
    case vMinWidth: mMinWidthKind = kind; break;
    case vMinHeight: mMinHeightKind = kind; break;
    case vMaxWidth: mMaxWidthKind = kind; break;
    default: mMaxHeightKind = kind; break;
    }
}

void CViewArea::setMinWidthBalanced() { setMinMaxProgram(vMinWidth, kSizeBalanced, 1.0); }
void CViewArea::setMinHeightBalanced() { setMinMaxProgram(vMinHeight, kSizeBalanced, 1.0); }
void CViewArea::setMinWidthCompact() { setMinMaxProgram(vMinWidth, kSizeCompact, 1.0); }
void CViewArea::setMinHeightCompact() { setMinMaxProgram(vMinHeight, kSizeCompact, 1.0); }
void CViewArea::setMinWidth(double pixels) { setMinMaxProgram(vMinWidth, kSizeFixed, pixels); }
void CViewArea::setMinHeight(double pixels) { setMinMaxProgram(vMinHeight, kSizeFixed, pixels); }
void CViewArea::setMinWidthPercent(double f) { setMinMaxProgram(vMinWidth, kSizePercent, f); }
void CViewArea::setMinHeightPercent(double f) { setMinMaxProgram(vMinHeight, kSizePercent, f); }
void CViewArea::setMaxWidth(double pixels) { setMinMaxProgram(vMaxWidth, kSizeFixed, pixels); }
void CViewArea::setMaxHeight(double pixels) { setMinMaxProgram(vMaxHeight, kSizeFixed, pixels); }
void CViewArea::setMaxWidthPercent(double f) { setMinMaxProgram(vMaxWidth, kSizePercent, f); }
void CViewArea::setMaxHeightPercent(double f) { setMinMaxProgram(vMaxHeight, kSizePercent, f); }

// Turns off the automatic compact width, so rebuild keeps this value instead of deriving one from
// the children.
void CViewArea::setCompactWidth(double pixels) {
    mIsAutoCompactWidth = false;
    setVariable(vCompactWidth, true, true, pixels > 0.0 ? pixels : 0.0);
}

void CViewArea::setCompactHeight(double pixels) {
    mIsAutoCompactHeight = false;
    setVariable(vCompactHeight, true, true, pixels > 0.0 ? pixels : 0.0);
}

// Inner borders take logical units, which setVariable multiplies by the scale without dividing
// first. Outer borders are given in pixels.
void CViewArea::setInnerBorderBottom(double logical) { setVariable(vInnerBottom, true, false, logical); }
void CViewArea::setInnerBorderLeft(double logical) { setVariable(vInnerLeft, true, false, logical); }
void CViewArea::setInnerBorderRight(double logical) { setVariable(vInnerRight, true, false, logical); }
void CViewArea::setInnerBorderTop(double logical) { setVariable(vInnerTop, true, false, logical); }
void CViewArea::setOuterBorderBottom(double pixels) { setVariable(vOuterBottom, true, true, pixels); }
void CViewArea::setOuterBorderLeft(double pixels) { setVariable(vOuterLeft, true, true, pixels); }
void CViewArea::setOuterBorderRight(double pixels) { setVariable(vOuterRight, true, true, pixels); }
void CViewArea::setOuterBorderTop(double pixels) { setVariable(vOuterTop, true, true, pixels); }

// Scroller sizes, offsets and ratios exist only on scrollable areas; on other areas these calls do
// nothing.
void CViewArea::setScrollerWidth(double pixels) {
    if (mIsScrollable)
        setVariable(vScrollerWidth, true, true, pixels);
}

void CViewArea::setScrollerHeight(double pixels) {
    if (mIsScrollable)
        setVariable(vScrollerHeight, true, true, pixels);
}

// The offset is a fraction of the content size: resetRemaining and updateRects shift the content
// back by the offset times its width.
void CViewArea::setOffsetX(double x) {
    if (mIsScrollable)
        mSolver->setConstant(mVarNodes[vOffsetX], x);
}

void CViewArea::setOffsetY(double y) {
    if (mIsScrollable)
        mSolver->setConstant(mVarNodes[vOffsetY], y);
}

// Held at or above the minimum ratio. A NaN fails the comparison and gives the minimum.
void CViewArea::setRatioX(double x) {
    if (mIsScrollable)
        mSolver->setConstant(mVarNodes[vRatioX], x > mMinRatioX ? x : mMinRatioX);
}

void CViewArea::setRatioY(double y) {
    if (mIsScrollable)
        mSolver->setConstant(mVarNodes[vRatioY], y > mMinRatioY ? y : mMinRatioY);
}

// Clamped to [1e-4, 1], so the ratio divisions in resetRemaining and updateRects never see zero.
// Only later setRatioX calls apply the new minimum.
void CViewArea::setMinRatioX(double x) {
    const double f = limitFraction(x);
    mMinRatioX = f > 1e-4 ? f : 1e-4;
}

void CViewArea::setMinRatioY(double y) {
    const double f = limitFraction(y);
    mMinRatioY = f > 1e-4 ? f : 1e-4;
}

// --- inline rows and compact sizes ---

void CViewArea::freeInlineRows() {
    // Frees the four solver nodes of each row, skipping negative ids.
    for (const CInlineRow& row : mInlineRows)
        for (std::int32_t n : {row.rowLength, row.fixedLength, row.rowThickness, row.fixedThickness})
            if (n >= 0)
                mSolver->freeNode(n);
    mInlineRows.clear();
}

// Splits the shown inline children into rows of child indices. A row may span hidden or non-inline
// children, which later loops skip. Example: inline A, top B, inline C give one row 0..2; if C
// starts a new row, the rows are 0..0 and 2..2.
void CViewArea::buildInlineRows() {
    freeInlineRows();
    bool newRow = true;
    int first = -1, last = -1;
    for (int i = 0; i < mChildren.count(); ++i) {
        const CViewArea* c = mChildren[i];
        const bool isInline = c->mPlacement == kPlaceInline;
        if (isInline && c->mIsNewInlineRow)
            newRow = true;
        if (!c->mIsShown || !isInline)
            continue;
        if (newRow) {
            if (first >= 0)
                addInlineRow(first, last);
            newRow = false;
            first = last = i;
        } else {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    if (first >= 0)
        addInlineRow(first, last);
}

// Adds one row with four nodes: its length along the row and its thickness across it, plus the
// same two values counting only non-flexible children. Lengths are running sums of size plus outer
// borders, e.g. 50 and 30 wide with 2-pixel borders give 54 + 34 = 88. Thicknesses are CMaxFold
// maxima.
void CViewArea::addInlineRow(int first, int last) {
    const CAxisVars& along = mIsInlineVertical ? kHeightVars : kWidthVars;
    const CAxisVars& across = mIsInlineVertical ? kWidthVars : kHeightVars;
    CLayoutProgram length, fixedLength, thickness, fixedThickness;
    CMaxFold thick(thickness, *mSolver), fixedThick(fixedThickness, *mSolver);
    for (int i = first; i <= last; ++i) {
        const CViewArea* c = mChildren[i];
        if (!c->mIsShown || c->mPlacement != kPlaceInline)
            continue;
        const int kindAlong = mIsInlineVertical ? c->mHeightKind : c->mWidthKind;
        const int kindAcross = mIsInlineVertical ? c->mWidthKind : c->mHeightKind;
        // The first child starts the sum; each later child pushes its size and adds it to the
        // total before adding its borders.
        for (CLayoutProgram* p : {&length, &fixedLength}) {
            if (p == &fixedLength && isFlexibleKind(kindAlong))
                continue;
            const bool isFirst = p->isEmpty();
            p->node(c->mVarNodes[along.size]);
            if (!isFirst)
                p->op(opAdd);
            p->node(c->mVarNodes[along.outerStart]).op(opAdd).node(c->mVarNodes[along.outerEnd]).op(opAdd);
        }
        thickness.node(c->mVarNodes[across.size]).node(c->mVarNodes[across.outerStart]).op(opAdd);
        thickness.node(c->mVarNodes[across.outerEnd]).op(opAdd);
        thick.valuePushed();
        if (!isFlexibleKind(kindAcross)) {
            fixedThickness.node(c->mVarNodes[across.size]).node(c->mVarNodes[across.outerStart]).op(opAdd);
            fixedThickness.node(c->mVarNodes[across.outerEnd]).op(opAdd);
            fixedThick.valuePushed();
        }
    }
    thick.finish();
    fixedThick.finish();
    CInlineRow row;
    row.firstChild = first;
    row.lastChild = last;
    row.rowLength = mSolver->allocNode(this);
    row.fixedLength = mSolver->allocNode(this);
    row.rowThickness = mSolver->allocNode(this);
    row.fixedThickness = mSolver->allocNode(this);
    mInlineRows.add(row);
    mSolver->setProgram(row.rowLength, length);
    // fixedLength stays empty when every child is flexible along the row, and its node then gets
    // no program.
    if (!fixedLength.isEmpty())
        mSolver->setProgram(row.fixedLength, fixedLength);
    mSolver->setProgram(row.rowThickness, thickness);
    mSolver->setProgram(row.fixedThickness, fixedThickness);
}

// Moves the rows as a block across the free region. The free size less all row thicknesses is
// added to the start, halved and rounded when centred; nothing is added for start alignment.
// Example: free height 200 with rows of 40 and 60, centred, moves the start down by 50.
void CViewArea::alignInlineRows() {
    const int a = mIsInlineVertical ? mInlineAlignmentH : mInlineAlignmentV;
    if (a < 0)
        return;
    CLayoutProgram offset;
    offset.words(mRemaining[mIsInlineVertical ? 2 : 3]);
    for (const CInlineRow& row : mInlineRows)
        offset.node(row.rowThickness).op(opSub);
    if (a == 0)
        offset.op(opHalf).op(opRound);
    CLayoutProgram& start = mRemaining[mIsInlineVertical ? 0 : 1];
    start.words(offset).op(opAdd);
}

// Sums the row thicknesses, pushing 0 and returning false when there are no rows.
bool CViewArea::emitRowSum(CLayoutProgram& p, bool fixedOnly) {
    if (mInlineRows.isEmpty()) {
        p.constant(mSolver->addConstant(0.0));
        return false;
    }
    for (int i = 0; i < mInlineRows.count(); ++i) {
        p.node(fixedOnly ? mInlineRows[i].fixedThickness : mInlineRows[i].rowThickness);
        if (i > 0)
            p.op(opAdd);
    }
    return true;
}

// Pushes the largest row length, with the same empty case.
bool CViewArea::emitRowMaximum(CLayoutProgram& p, bool fixedOnly) {
    if (mInlineRows.isEmpty()) {
        p.constant(mSolver->addConstant(0.0));
        return false;
    }
    CMaxFold fold(p, *mSolver);
    for (const CInlineRow& row : mInlineRows) {
        p.node(fixedOnly ? row.fixedLength : row.rowLength);
        fold.valuePushed();
    }
    fold.finish();
    return true;
}

void CViewArea::updateCompactWidth() { updateCompactSize(true); }
void CViewArea::updateCompactHeight() { updateCompactSize(false); }

// compact = max(rows part + sum over the children side by side along this axis, each child stacked
// across it), each child counting its term plus both outer borders.
void CViewArea::updateCompactSize(bool isWidth) {
    // The rows count their widest length along the axis they run, or the sum of their thicknesses
    // across it, in each case using only their non-flexible parts.
    const CAxisVars& a = isWidth ? kWidthVars : kHeightVars;
    // A childless area has compact size 0; with only hidden children the program below also yields
    // 0.
    if (mChildren.isEmpty()) {
        mSolver->setConstant(mVarNodes[a.compact], 0.0);
        return;
    }
    CLayoutProgram p;
    if (isWidth != mIsInlineVertical)
        emitRowMaximum(p, true);
    else
        emitRowSum(p, true);
    // Without inline rows, the last shown edge child also joins the sum, even when it stacks
    // across the axis.
    const CViewArea* closing = nullptr;
    if (mInlineRows.isEmpty())
        for (const CViewArea* c : mChildren)
            if (c->mIsShown && isEdgeCode(c->mPlacement))
                closing = c;
    // Pushes the child's term and returns true, or pushes nothing for flexible kinds. Full and
    // compact-percent children count their compact size plus inner borders, since their real size
    // depends on this area; other children count their size variable.
    auto emitTerm = [&](const CViewArea* k) {
        const int kind = isWidth ? k->mWidthKind : k->mHeightKind;
        if (isFlexibleKind(kind))
            return false;
        if (kind == kSizeCompactPercent || kind == kSizeFull)
            p.node(k->mVarNodes[a.compact]).node(k->mVarNodes[a.innerStart]).op(opAdd).node(k->mVarNodes[a.innerEnd]).op(opAdd);
        else
            p.node(k->mVarNodes[a.size]);
        return true;
    };
    const int sideA = isWidth ? kPlaceLeft : kPlaceTop, sideB = isWidth ? kPlaceRight : kPlaceBottom;
    const int stackA = isWidth ? kPlaceTop : kPlaceLeft, stackB = isWidth ? kPlaceBottom : kPlaceRight;
    // Side-by-side children are the full ones, the two sides along the axis and the closing child;
    // each is added to the rows term with its outer borders.
    for (const CViewArea* c : mChildren) {
        if (!c->mIsShown)
            continue;
        const int code = c->mPlacement;
        if (code != kPlaceFull && code != sideA && code != sideB && c != closing)
            continue;
        if (!emitTerm(c))
            continue;
        p.op(opAdd).node(c->mVarNodes[a.outerStart]).op(opAdd).node(c->mVarNodes[a.outerEnd]).op(opAdd);
    }
    // Children stacked across the axis compete with that sum. Example: rows of 120 plus a left
    // child 30 wide with 1-pixel borders give 152; a top child 200 wide then makes the width 200.
    CMaxFold fold(p, *mSolver);
    fold.valuePushed();   // the sum above
    for (const CViewArea* c : mChildren) {
        if (!c->mIsShown || (c->mPlacement != stackA && c->mPlacement != stackB))
            continue;
        if (!emitTerm(c))
            continue;
        p.node(c->mVarNodes[a.outerStart]).op(opAdd).node(c->mVarNodes[a.outerEnd]).op(opAdd);
        fold.valuePushed();
    }
    fold.finish();
    mSolver->setProgram(mVarNodes[a.compact], p);
}

// --- placement passes ---

namespace {

// Appends the alignment term of a size d with borders b1, b2 in an extent s (all nodes) and the
// addition that applies it; nothing for an alignment at the start.
void emitAlignment(CLayoutProgram& p, std::int32_t s, std::int32_t d, std::int32_t b1, std::int32_t b2, int alignment) {
    // Example: an extent of 200, a size of 50 and borders of 5 and 5 leave 140; centring adds 70
    // and end alignment adds 140.
    if (alignment < 0)
        return;
    p.node(s).node(d).node(b1).op(opAdd).node(b2).op(opAdd).op(opSub);
    if (alignment == 0)
        p.op(opHalf);
    p.op(opAdd);
}

// Folds any alignment code to -1, 0 or 1.
int sign(int code) noexcept { return code < 0 ? -1 : (code > 0 ? 1 : 0); }

} // namespace

// Gives each shown edge child, in child order, the free region as its placement and a position
// inside it, then cuts the child's outer size off that region.
void CViewArea::edgePass() {
    CLayoutProgram snapWidth, snapHeight, px, py;
    int prevDirection = 0, prevWidthKind = -1, prevHeightKind = -1;
    for (CViewArea* c : mChildren) {
        const int code = c->mPlacement;
        if (!c->mIsShown || !isEdgeCode(code))
            continue;
        // Reference sizes are taken again for a full child, and whenever the side axis or either
        // size kind differs from the previous edge child. A run of alike children, such as several
        // balanced left children, therefore shares one reference.
        bool snapshot = true;
        if (code != kPlaceFull) {
            const int direction = code == kPlaceTop || code == kPlaceBottom ? 1 : 2;
            snapshot = !(direction == prevDirection && c->mWidthKind == prevWidthKind && c->mHeightKind == prevHeightKind);
            prevDirection = direction;
            prevWidthKind = c->mWidthKind;
            prevHeightKind = c->mHeightKind;
        }
        if (snapshot) {
            snapWidth = mRemaining[2];
            snapHeight = mRemaining[3];
        }
        const std::int32_t* n = c->mVarNodes;
        mSolver->setProgram(n[vPlaceX], mRemaining[0]);
        mSolver->setProgram(n[vPlaceY], mRemaining[1]);
        mSolver->setProgram(n[vPlaceWidth], mRemaining[2]);
        mSolver->setProgram(n[vPlaceHeight], mRemaining[3]);
        mSolver->setProgram(n[vRefWidth], snapWidth);
        mSolver->setProgram(n[vRefHeight], snapHeight);

        // Full, top and bottom children align horizontally inside their place; full, left and
        // right children align vertically.
        const int alignH = sign(c->mAlignmentH), alignV = sign(c->mAlignmentV);
        px.clear();
        py.clear();
        px.node(n[vPlaceX]).node(n[vOuterLeft]).op(opAdd);
        py.node(n[vPlaceY]).node(n[vOuterTop]).op(opAdd);
        if (code == kPlaceFull || code == kPlaceTop || code == kPlaceBottom)
            emitAlignment(px, n[vPlaceWidth], n[vWidth], n[vOuterLeft], n[vOuterRight], alignH);
        if (code == kPlaceFull || code == kPlaceLeft || code == kPlaceRight)
            emitAlignment(py, n[vPlaceHeight], n[vHeight], n[vOuterTop], n[vOuterBottom], alignV);
        // A right child sits against the right edge, at the place width less its rounded outer
        // width.
        if (code == kPlaceRight)
            px.node(n[vPlaceWidth]).node(n[vWidth]).node(n[vOuterLeft]).op(opAdd).node(n[vOuterRight]).op(opAdd)
                .op(opRound).op(opSub).op(opAdd);
        if (code == kPlaceBottom)
            py.node(n[vPlaceHeight]).node(n[vHeight]).node(n[vOuterTop]).op(opAdd).node(n[vOuterBottom]).op(opAdd)
                .op(opRound).op(opSub).op(opAdd);
        mSolver->setProgram(n[vX], px.op(opRound));
        mSolver->setProgram(n[vY], py.op(opRound));

        // What the child takes from the free region.
        for (int i = 0; i < 4; ++i) {
            // The region restarts from the child's own placement nodes, read through vPlaceX to
            // vPlaceHeight in order, instead of copying the growing program. A full child leaves
            // the region as it was, so later edge children overlap it. Example: a height of 300
            // and a top child 40 tall leave y + 40 and height 260.
            mRemaining[i].clear();
            mRemaining[i].node(n[vPlaceX + i]);
        }
        auto outerHeight = [&](CLayoutProgram& p) {
            p.node(n[vHeight]).node(n[vOuterTop]).op(opAdd).node(n[vOuterBottom]).op(opAdd);
        };
        auto outerWidth = [&](CLayoutProgram& p) {
            p.node(n[vWidth]).node(n[vOuterLeft]).op(opAdd).node(n[vOuterRight]).op(opAdd);
        };
        switch (code) {
        case kPlaceTop:
            outerHeight(mRemaining[1]);
            mRemaining[1].op(opAdd);
            outerHeight(mRemaining[3]);
            mRemaining[3].op(opSub);
            break;
        case kPlaceBottom:
            outerHeight(mRemaining[3]);
            mRemaining[3].op(opSub);
            break;
        case kPlaceLeft:
            outerWidth(mRemaining[0]);
            mRemaining[0].op(opAdd);
            outerWidth(mRemaining[2]);
            mRemaining[2].op(opSub);
            break;
        case kPlaceRight:
            outerWidth(mRemaining[2]);
            mRemaining[2].op(opSub);
            break;
        default:
            break;
        }
    }
}

// Places the inline rows inside what the edge children left: rows follow one another across, and
// children follow one another along each row.
void CViewArea::inlinePass() {
    alignInlineRows();
    // All inline children share one reference size, taken after row alignment and before any row
    // takes space.
    const CLayoutProgram snapWidth = mRemaining[2], snapHeight = mRemaining[3];
    const bool columns = mIsInlineVertical;
    const CAxisVars& along = columns ? kHeightVars : kWidthVars;
    const CAxisVars& across = columns ? kWidthVars : kHeightVars;
    const int posAlong = columns ? vY : vX, posAcross = columns ? vX : vY;
    const int startAlong = columns ? 1 : 0, startAcross = columns ? 0 : 1;
    const int sizeAlong = columns ? 3 : 2, sizeAcross = columns ? 2 : 3;
    const int alignAlong = sign(columns ? mInlineAlignmentV : mInlineAlignmentH);
    CLayoutProgram pos;
    for (const CInlineRow& row : mInlineRows) {
        CLayoutProgram rowStart = mRemaining[startAlong];
        // The row moves along by the free length less its length, halved when centred and in full
        // when aligned to the end. Example: a row of 88 in 200, centred, starts 56 in.
        if (alignAlong >= 0) {
            rowStart.words(mRemaining[sizeAlong]).node(row.rowLength).op(opSub);
            if (alignAlong == 0)
                rowStart.op(opHalf);
            rowStart.op(opAdd);
        }
        const CViewArea* prev = nullptr;
        for (int i = row.firstChild; i <= row.lastChild; ++i) {
            CViewArea* c = mChildren[i];
            if (!c->mIsShown || c->mPlacement != kPlaceInline)
                continue;
            const std::int32_t* n = c->mVarNodes;
            for (int k = 0; k < 4; ++k)
                mSolver->setProgram(n[vPlaceX + k], mRemaining[k]);
            mSolver->setProgram(n[vRefWidth], snapWidth);
            mSolver->setProgram(n[vRefHeight], snapHeight);
            pos.clear();
            // The first child starts at the row start; each later child starts after the previous
            // child's position, size and end border. Its own start border comes on top.
            if (prev == nullptr)
                pos.words(rowStart);
            else
                pos.node(prev->mVarNodes[posAlong]).node(prev->mVarNodes[along.size]).op(opAdd)
                    .node(prev->mVarNodes[along.outerEnd]).op(opAdd);
            pos.node(n[along.outerStart]).op(opAdd).op(opRound);
            mSolver->setProgram(n[posAlong], pos);
            pos.clear();
            // Across the row, each child starts at the row's start and aligns itself inside the
            // row thickness.
            pos.words(mRemaining[startAcross]).node(n[across.outerStart]).op(opAdd);
            emitAlignment(pos, row.rowThickness, n[across.size], n[across.outerStart], n[across.outerEnd],
                          sign(columns ? c->mAlignmentH : c->mAlignmentV));
            mSolver->setProgram(n[posAcross], pos.op(opRound));
            prev = c;
        }
        if (prev == nullptr)
            continue;
        // The next row starts one row thickness further across, with that much less size. This
        // reads the last child's placement nodes, which hold the region as it stood for this row.
        mRemaining[startAcross].clear();
        mRemaining[startAcross].node(prev->mVarNodes[vPlaceX + startAcross]).node(row.rowThickness).op(opAdd);
        mRemaining[sizeAcross].clear();
        mRemaining[sizeAcross].node(prev->mVarNodes[vPlaceX + sizeAcross]).node(row.rowThickness).op(opSub);
    }
}

// Places overlay, window-overlay, match and scroller children, which take no space from the
// region. It relies on those codes lying from kPlaceOverlay to kPlaceScrollerP.
void CViewArea::overlayPass() {
    for (CViewArea* c : mChildren) {
        const int code = c->mPlacement;
        if (!c->mIsShown || code < kPlaceOverlay || code > kPlaceScrollerP)
            continue;
        const std::int32_t* n = c->mVarNodes;
        CLayoutProgram place[4];
        // Window overlays and matches use the root's rectangle. Plain overlays use the region that
        // rebuild reset without inner borders. The remaining codes use this area's rectangle, read
        // through vX to vHeight in order.
        const CViewArea* box = code == kPlaceWindowOverlay || code == kPlaceMatch ? mRoot : this;
        for (int k = 0; k < 4; ++k) {
            if (code == kPlaceOverlay)
                place[k] = mRemaining[k];
            else
                place[k].node(box->mVarNodes[vX + k]);
        }
        // ScrollerH loses the scroller width from its place width, and ScrollerV loses the
        // scroller height from its place height.
        if (code == kPlaceScrollerH)
            place[2].node(mVarNodes[vScrollerWidth]).op(opSub);
        if (code == kPlaceScrollerV)
            place[3].node(mVarNodes[vScrollerHeight]).op(opSub);
        for (int k = 0; k < 4; ++k)
            mSolver->setProgram(n[vPlaceX + k], place[k]);
        // Overlay children measure full and percent sizes against their own place.
        CLayoutProgram p;
        mSolver->setProgram(n[vRefWidth], p.node(n[vPlaceWidth]));
        p.clear();
        mSolver->setProgram(n[vRefHeight], p.node(n[vPlaceHeight]));
        CLayoutProgram x, y;
        switch (code) {
        case kPlaceOverlay:
        case kPlaceWindowOverlay:
            x.node(n[vPlaceX]).node(n[vOuterLeft]).op(opAdd);
            y.node(n[vPlaceY]).node(n[vOuterTop]).op(opAdd);
            break;
        // A match child copies the target's position and size. Without a target it is skipped and
        // keeps only the placement set above.
        case kPlaceMatch: {
            const CViewArea* m = c->mMatchTarget;
            if (m == nullptr)
                continue;
            x.node(m->mVarNodes[vX]);
            y.node(m->mVarNodes[vY]);
            CLayoutProgram size;
            mSolver->setProgram(n[vWidth], size.node(m->mVarNodes[vWidth]));
            size.clear();
            mSolver->setProgram(n[vHeight], size.node(m->mVarNodes[vHeight]));
            break;
        }
        // ScrollerH sits at the bottom of its place, ScrollerV at the right, and any other code
        // here in the bottom-right corner; none of these positions is rounded.
        case kPlaceScrollerH:
            x.node(n[vPlaceX]);
            y.node(n[vPlaceY]).node(n[vPlaceHeight]).op(opAdd).node(n[vHeight]).op(opSub);
            break;
        case kPlaceScrollerV:
            x.node(n[vPlaceX]).node(n[vPlaceWidth]).op(opAdd).node(n[vWidth]).op(opSub);
            y.node(n[vPlaceY]);
            break;
        default:
            x.node(n[vPlaceX]).node(n[vPlaceWidth]).op(opAdd).node(n[vWidth]).op(opSub);
            y.node(n[vPlaceY]).node(n[vPlaceHeight]).op(opAdd).node(n[vHeight]).op(opSub);
            break;
        }
        mSolver->setProgram(n[vX], x);
        mSolver->setProgram(n[vY], y);
    }
}

// --- rectangles ---

// The changed batch is worked from the front; an entry that leaves it out of turn leaves an empty
// slot instead of moving every entry after it.
void CViewArea::leaveChangedBatch() noexcept {
    if (mChangedBatch != nullptr)
        (*mChangedBatch)[mChangedIndex] = nullptr;
    mChangedBatch = nullptr;
}

// Reads the solved variables into the clip rectangle k and the total rectangle t and widens both
// by the spread. It then clips k by ancestors as mUnclipLevel chooses, and reports to the owner
// when something changed or a report is forced.
CError* CViewArea::updateRects() {
    // Leaving the changed batch first keeps processPending from computing this area twice in one
    // pass.
    leaveChangedBatch();
    // A hidden area reports empty rectangles every time it is computed, with no comparison against
    // the last report; mClipRect keeps its old value.
    if (!mIsShown) {
        mTotalRect = CAreaRect{};
        if (mOwner == nullptr)
            return nullptr;
        return traceError(mOwner->handleViewAreaUpdate(CAreaRect{}, CAreaRect{}));
    }
    CAreaRect k, t;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const std::uint64_t stamp = layoutChangeStamp();
        k = t = CAreaRect{value(vX), value(vY), value(vWidth), value(vHeight)};
        // When scrolling, k loses the scroller strips, and t is k's size divided by the ratio,
        // moved back by the offset times its size. Example: width 220, scroller 20 and ratio 0.5
        // give k 200 and t 400; an offset of 0.25 puts t.x 100 left of k.x.
        if (mIsScrollable) {
            k.width = t.width - value(vScrollerWidth);
            k.height = t.height - value(vScrollerHeight);
            t.width = k.width / value(vRatioX);
            t.height = k.height / value(vRatioY);
            t.x = k.x - value(vOffsetX) * t.width;
            t.y = k.y - value(vOffsetY) * t.height;
        }
        // Zero margins at a finite scale move nothing, so most areas skip the rounding.
        const double s = windowScale();
        if (mSpread[0] != 0.0 || mSpread[1] != 0.0 || mSpread[2] != 0.0 || mSpread[3] != 0.0 || !std::isfinite(s)) {
            // Margins are rounded to whole pixels, half away from zero, and an empty rectangle is
            // left empty.
            const double left = roundHalfAway(mSpread[1] * s), top = roundHalfAway(mSpread[3] * s);
            const double right = roundHalfAway(mSpread[2] * s), bottom = roundHalfAway(mSpread[0] * s);
            for (CAreaRect* r : {&k, &t}) {
                if (r->isEmpty())
                    continue;
                r->x -= left;
                r->y -= top;
                r->width += left + right;
                r->height += top + bottom;
            }
        }
        // The clipping helpers set this flag when they recomputed an ancestor first.
        bool repeat = false;
        if (mUnclipLevel == -1) {
            if (CError* err = clipToScrollAncestors(k, repeat))
                return traceError(err);
        } else if (mUnclipLevel == -2) {
            if (CError* err = clipToWindow(k, repeat))
                return traceError(err);
        } else if (CError* err = clipFromLevel(k, mUnclipLevel, repeat)) {
            return traceError(err);
        }
        // An ancestor recomputed during the walk is worth a second attempt only when its report
        // changed something; otherwise the second attempt would read the same values again.
        if (!repeat || layoutChangeStamp() == stamp)
            break;
    }
    // When nothing changed and no report is forced, there is no report and no redraw request.
    if (!k.differsFrom(mClipRect) && !t.differsFrom(mTotalRect) && !mIsForceReport)
        return nullptr;
    mClipRect = k;
    mTotalRect = t;
    mIsForceReport = false;
    if (mOwner != nullptr)
        if (CError* err = mOwner->handleViewAreaUpdate(mTotalRect, mClipRect))
            return traceError(err);
    // The redraw request follows the owner's report, and only when that report succeeded.
    mSolver->requestRedraw(this);
    return nullptr;
}

// When the parent still waits in a changed batch, its rectangles are recomputed first.
CError* CViewArea::updateAncestorFirst(CViewArea* p, bool& repeat) {
    // Only an ancestor still waiting in a changed batch is recomputed, and repeat is set only in
    // that case.
    if (p->mChangedBatch == nullptr)
        return nullptr;
    if (CError* err = p->updateRects())
        return traceError(err);
    repeat = true;
    return nullptr;
}

// Limits k by the window, the root's clip rectangle. A root still waiting in the changed batch (a
// window resized or rescaled) is recomputed first, or k would be cut to the old window.
CError* CViewArea::clipToWindow(CAreaRect& k, bool& repeat) {
    if (CError* err = updateAncestorFirst(mRoot, repeat))
        return traceError(err);
    if (!k.isEmpty())
        intersect(k, mRoot->mClipRect);
    return nullptr;
}

// Limits k by the content box and the clip rectangle of the parent p of x; an area in a scroller
// strip of a scrolling parent may draw over the strips and is not limited by the content box.
void CViewArea::intersectWithBox(const CViewArea* x, const CViewArea* p, CAreaRect& k) const {
    CAreaRect e = p->mClipRect;
    if (x->mIsInScrollerStrip && p->mIsScrollable) {
        e.width += p->value(vScrollerWidth);
        e.height += p->value(vScrollerHeight);
        if (!k.isEmpty())
            intersect(k, e);
        return;
    }
    // The content box is the parent's total rectangle less its inner borders; plain overlays skip
    // the inner borders.
    CAreaRect d = p->mTotalRect;
    if (x->mPlacement != kPlaceOverlay) {
        d.x += p->value(vInnerLeft);
        d.y += p->value(vInnerTop);
        d.width -= p->value(vInnerLeft) + p->value(vInnerRight);
        d.height -= p->value(vInnerTop) + p->value(vInnerBottom);
    }
    if (!k.isEmpty())
        intersect(k, d);
    if (!k.isEmpty())
        intersect(k, e);
}

// Walks up from this area, clipping by each scrolling ancestor's box. A window overlay on the way
// ends the walk with a window clip; a hidden ancestor or the root ends it with no further
// clipping.
CError* CViewArea::clipToScrollAncestors(CAreaRect& k, bool& repeat) {
    for (const CViewArea* x = this;;) {
        if (x->mPlacement == kPlaceWindowOverlay)
            return traceError(clipToWindow(k, repeat));
        CViewArea* p = x->mParent;
        if (p == nullptr)
            return nullptr;
        if (CError* err = updateAncestorFirst(p, repeat))
            return traceError(err);
        if (!p->mIsShown)
            return nullptr;
        if (p->mIsScrollable)
            intersectWithBox(x, p, k);
        x = p;
    }
}

// Skips the first level ancestors, then clips by every ancestor's box from there up, scrolling or
// not. Example: level 0 clips from the parent up, and level 2 from the great-grandparent's box up.
// A hidden ancestor reached at clipping depth empties k.
CError* CViewArea::clipFromLevel(CAreaRect& k, int level, bool& repeat) {
    for (const CViewArea* x = this;; --level) {
        if (x->mPlacement == kPlaceWindowOverlay)
            return traceError(clipToWindow(k, repeat));
        CViewArea* p = x->mParent;
        if (p == nullptr)
            return nullptr;
        if (CError* err = updateAncestorFirst(p, repeat))
            return traceError(err);
        if (!p->mIsShown) {
            if (level <= 0)
                k = CAreaRect{};
            return nullptr;
        }
        if (level <= 0)
            intersectWithBox(x, p, k);
        x = p;
    }
}

// --- layout pass ---

void CViewArea::resetRemaining(bool withInnerBorder) {
    // Sets mRemaining to the free region a rebuild starts from; indices 0 to 3 hold x, y, width
    // and height.
    for (CLayoutProgram& p : mRemaining)
        p.clear();
    const std::int32_t* n = mVarNodes;
    CLayoutProgram& rx = mRemaining[0];
    CLayoutProgram& ry = mRemaining[1];
    CLayoutProgram& rw = mRemaining[2];
    CLayoutProgram& rh = mRemaining[3];
    // A plain area starts from its own rounded rectangle, less its inner borders when asked.
    if (!mIsScrollable) {
        rx.node(n[vX]);
        ry.node(n[vY]);
        rw.node(n[vWidth]);
        rh.node(n[vHeight]);
        if (withInnerBorder) {
            rx.node(n[vInnerLeft]).op(opAdd);
            ry.node(n[vInnerTop]).op(opAdd);
            rw.node(n[vInnerLeft]).op(opSub).node(n[vInnerRight]).op(opSub);
            rh.node(n[vInnerTop]).op(opSub).node(n[vInnerBottom]).op(opSub);
        }
        for (CLayoutProgram& p : mRemaining)
            p.op(opRound);
        return;
    }
    // The scrolled content: (size - scroller) / ratio wide, starting offset * that before x.
    rx.node(n[vX]).node(n[vOffsetX]).node(n[vWidth]).node(n[vScrollerWidth]).op(opSub).op(opMul).node(n[vRatioX]).op(opDiv).op(opSub);
    ry.node(n[vY]).node(n[vOffsetY]).node(n[vHeight]).node(n[vScrollerHeight]).op(opSub).op(opMul).node(n[vRatioY]).op(opDiv).op(opSub);
    rw.node(n[vWidth]).node(n[vScrollerWidth]).op(opSub).node(n[vRatioX]).op(opDiv);
    rh.node(n[vHeight]).node(n[vScrollerHeight]).op(opSub).node(n[vRatioY]).op(opDiv);
    // Unlike the plain case, the scrolled region is not rounded.
    if (withInnerBorder) {
        rx.node(n[vInnerLeft]).op(opAdd);
        ry.node(n[vInnerTop]).op(opAdd);
        rw.node(n[vInnerLeft]).op(opSub).node(n[vInnerRight]).op(opSub);
        rh.node(n[vInnerTop]).op(opSub).node(n[vInnerBottom]).op(opSub);
    }
}

// Drops the placement programs of every child, hidden ones included, so a child that no pass
// reaches keeps nothing from the last rebuild. Each child is queued for new rectangles.
void CViewArea::resetChildPlacements() {
    static constexpr int kPlacementVars[] = {vX, vY, vPlaceX, vPlaceY, vPlaceWidth, vPlaceHeight, vRefWidth, vRefHeight};
    for (CViewArea* c : mChildren) {
        for (int v : kPlacementVars)
            mSolver->clearProgram(c->mVarNodes[v]);
        mSolver->markChanged(c);
    }
}

// The order matters. Rows come first because compact sizes and the inline pass read them, and the
// placed count feeds balanced shares. Edge children take space before inline rows use what is
// left; overlays then start again from the whole rectangle without inner borders.
void CViewArea::rebuild() {
    buildInlineRows();
    if (mIsAutoCompactWidth)
        updateCompactWidth();
    if (mIsAutoCompactHeight)
        updateCompactHeight();
    // Counts shown children whose codes lie from kPlaceInline to kPlaceRight.
    int placed = 0;
    for (const CViewArea* c : mChildren)
        if (c->mIsShown && c->mPlacement >= kPlaceInline && c->mPlacement <= kPlaceRight)
            ++placed;
    mSolver->setConstant(mVarNodes[vPlacedCount], double(placed));
    resetRemaining(true);
    resetChildPlacements();
    edgePass();
    inlinePass();
    resetRemaining(false);
    overlayPass();
}

// Runs every pending rebuild, rectangle update and content update of the shared solver, not only
// this area's.
CError* CViewArea::updateLayout() { return traceError(processPending()); }

// Access to the batch markers for the helpers below.
struct CViewAreaPass {
    static void leaveChanged(CViewArea* a) { a->leaveChangedBatch(); }
    static void enterChanged(CViewArea* a, CLayoutAreaList* batch, int index) {
        a->mChangedBatch = batch;
        a->mChangedIndex = index;
    }
    static CLayoutAreaList*& rebuildMarker(CViewArea* a) { return a->mRebuildBatch; }
    static CLayoutAreaList*& contentMarker(CViewArea* a) { return a->mContentBatch; }
    // These put an area back on the solver's changed or content list.
    static void requeueChanged(CViewArea* a) { a->mSolver->markChanged(a); }
    static void requeueContent(CViewArea* a) { a->mSolver->requestContentUpdate(a); }
};

namespace {

// Detaches a pending list as a batch (null when absent or empty) and points every entry's marker at
// it. An entry still waiting in a batch of an outer pass leaves that one: it is handled here.
CLayoutAreaList* takeBatch(CLayoutAreaList* list, CLayoutAreaList*& (*marker)(CViewArea*)) {
    if (list == nullptr)
        return nullptr;
    if (list->isEmpty()) {
        delete list;
        return nullptr;
    }
    for (CViewArea* a : *list) {
        CLayoutAreaList*& m = marker(a);
        if (m != nullptr && m != list)
            m->remove(a);
        m = list;
    }
    return list;
}

// The same for the changed batch, whose entries also remember their slot; an entry taken over from
// an outer pass's changed batch leaves an empty slot there.
CLayoutAreaList* takeChangedBatch(CLayoutAreaList* list) {
    if (list == nullptr)
        return nullptr;
    if (list->isEmpty()) {
        delete list;
        return nullptr;
    }
    for (int i = 0; i < list->count(); ++i) {
        CViewArea* a = (*list)[i];
        CViewAreaPass::leaveChanged(a);
        CViewAreaPass::enterChanged(a, list, i);
    }
    return list;
}

// Ends a batch: entries still waiting lose their markers and go back to the solver's list (through
// requeue), so nothing points at the freed batch and their work is not lost.
void dropBatch(CLayoutAreaList* batch, CLayoutAreaList*& (*marker)(CViewArea*), void (*requeue)(CViewArea*)) {
    if (batch == nullptr)
        return;
    for (CViewArea* a : *batch) {
        marker(a) = nullptr;
        requeue(a);
    }
    delete batch;
}

// The same for the changed batch from its first waiting entry on, skipping the empty slots.
void dropChangedBatch(CLayoutAreaList* batch, int head) {
    for (int i = head; i < batch->count(); ++i) {
        if (CViewArea* a = (*batch)[i]) {
            CViewAreaPass::leaveChanged(a);
            CViewAreaPass::requeueChanged(a);
        }
    }
    delete batch;
}

} // namespace


// Runs up to kMaxPassCycles cycles, each taking rebuilds, then rectangle updates, then content
// updates. It returns once a cycle finds no content list, and when the cycles run out it logs and
// returns no error.
CError* CViewArea::processPending() {
    CLayoutSolver* solver = mSolver;
    for (int cycle = 0; cycle < kMaxPassCycles; ++cycle) {
        // Rebuilds, last queued first.
        if (CLayoutAreaList* batch = takeBatch(solver->takeRebuildList(), &CViewAreaPass::rebuildMarker)) {
            while (!batch->isEmpty()) {
                // The marker is cleared before rebuild, so a rebuild requested during it goes to
                // the solver's list for the next cycle.
                CViewArea* a = batch->last();
                batch->removeAt(batch->count() - 1);
                a->mRebuildBatch = nullptr;
                a->rebuild();
            }
            delete batch;
        }
        // Rectangles, first queued first; ancestors may be taken out of turn.
        CLayoutAreaList* changed = takeChangedBatch(solver->takeChangedList());
        // Rebuilds mark their children changed, so those rectangles are computed in this same
        // cycle.
        if (changed != nullptr) {
            for (int head = 0; head < changed->count(); ++head) {
                CViewArea* a = (*changed)[head];
                if (a == nullptr)
                    continue;   // recomputed out of turn, taken over by a nested pass, or destroyed
                // The failing area already left the batch in updateRects, so only the entries
                // after it go back to the solver's list.
                if (CError* err = a->updateRects()) {
                    dropChangedBatch(changed, head);
                    return traceError(err);
                }
            }
            delete changed;
            // Content updates wait until a cycle's rectangle reports queue no further changes.
            if (solver->changedList() != nullptr && !solver->changedList()->isEmpty())
                continue;   // the reports changed variables: another cycle before any content update
        }
        // Content updates, last queued first.
        CLayoutAreaList* content = takeBatch(solver->takeContentUpdateList(), &CViewAreaPass::contentMarker);
        if (content == nullptr)
            return nullptr;
        while (!content->isEmpty()) {
            CViewArea* a = content->last();
            content->removeAt(content->count() - 1);
            a->mContentBatch = nullptr;
            // An area with no owner has nothing to update.
            CError* err = a->mOwner != nullptr ? a->mOwner->updateContent() : nullptr;
            if (err != nullptr) {
                // The failing entry was already removed; the rest go back to the solver's list.
                dropBatch(content, &CViewAreaPass::contentMarker, &CViewAreaPass::requeueContent);
                return traceError(err);
            }
        }
        // After content updates the loop runs again, since they may have queued new work.
        delete content;
    }
    char line[96];
    std::snprintf(line, sizeof line, "Layout pass stopped after %i cycles: the layout keeps changing", kMaxPassCycles);
    writeLog(line, true);
    return nullptr;
}

} // namespace tal
