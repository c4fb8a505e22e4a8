/*
 * Gives a view named states whose attributes, colours and sizes change as states are set and
 * unset. State objects register their attribute sets and the view's current values become
 * defaults. applyStates merges those defaults with the attributes of every set state, then eases
 * opacity, width and height through three tweens and morphs the colour-state and image-set-range
 * look. Commands are attached per event; they can fire events on other objects, change states or
 * attributes, or reset a shared attribute. Animations advance on the window's "render" event
 * routed to "timer", and "state-ready" commands run once both animations have finished.
 */
#include "UI/CViewBaseState.h"

#include "Core/AttrArgs.h"
#include "Core/CSharedAttribute.h"
#include "Core/CStringList.h"
#include "Core/Log.h"
#include "Core/NumberText.h"
#include "UI/CViewCommand.h"
#include "UI/CViewState.h"

#include <cmath>
#include <cstdio>
#include <numbers>

namespace tal {

namespace {

// The text of an attribute of an object; empty when absent or not convertible.
CString attrTextOf(const CObject& object, const char* name) { return argText(object.attrs(), name); }

bool attrBoolOf(const CObject& object, const char* name) { return argBool(object.attrs(), name); }

// A real read from text; 0 when it is not a well-formed number.
double realFromText(const CString& text) {
    // Infinite and NaN results also become 0, so durations and tween values stay finite.
    bool valid = false;
    const double v = parseDouble(text, &valid);
    return valid && std::isfinite(v) ? v : 0.0;
}

double realAttr(const CObject& object, const char* name) { return realFromText(attrTextOf(object, name)); }

// For example "50%" gives true; the length check makes an empty text give false.
bool endsWithPercent(const CString& text) { return text.length() > 0 && text.charAt(text.length() - 1) == '%'; }

void splitNames(const CString& text, CStringList& out, bool skipEmpty) { text.split(out, ' ', skipEmpty, true); }

// The position of each name is its index into data.tweens; applyStates and updateTweens both rely
// on this order and on there being three.
const char* const kTweenNames[3] = {"opacity", "width", "height"};

// Each thunk casts to this class, replaces a null argument map with an empty one and adds this
// object's full name to any error.
CError* setStateThunk(CObject* object, CAttrMap* args) {
    CAttrMap none;
    if (CError* err = static_cast<CViewBaseState*>(object)->onSetState(args != nullptr ? *args : none))
        return traceError(err, object->getFullName());
    return nullptr;
}

CError* unsetStateThunk(CObject* object, CAttrMap* args) {
    CAttrMap none;
    if (CError* err = static_cast<CViewBaseState*>(object)->onUnsetState(args != nullptr ? *args : none))
        return traceError(err, object->getFullName());
    return nullptr;
}

CError* stateTimerThunk(CObject* object) {
    if (CError* err = static_cast<CViewBaseState*>(object)->onTimer()) return traceError(err, object->getFullName());
    return nullptr;
}

} // namespace

// The "timer" handler is plain and is the one that subscribeRender routes the window's "render"
// event to; the two state handlers take an argument map.
void CViewBaseState::initScheme(CObjectScheme* scheme) {
    CViewBasePlacement::initScheme(scheme);
    CEventHandler& set = scheme->addEventHandler(CString("set-state"));
    set.withArgs = &setStateThunk;
    set.hasArgs = true;
    CEventHandler& timer = scheme->addEventHandler(CString("timer"));
    timer.plain = &stateTimerThunk;
    timer.hasArgs = false;
    CEventHandler& unset = scheme->addEventHandler(CString("unset-state"));
    unset.withArgs = &unsetStateThunk;
    unset.hasArgs = true;
}

// Every command run still on the CViewWatch chain for this view is flagged, so that its runCommand
// loop returns instead of reading freed state data.
CViewBaseState::~CViewBaseState() {
    for (CCommandRun* run = CViewWatch::sInnermost; run != nullptr; run = run->mOuter)
        if (run->mView == this) run->mViewGone = true;
    delete mStateData;
}

// --- life cycle ---

CError* CViewBaseState::init() {
    if (CError* err = CViewBasePlacement::init()) return traceError(err, getFullName());
    const CString colorState = attrTextOf(*this, "color-state");
    const CString imageSetRange = attrTextOf(*this, "image-set-range");
    // Views with none of these attributes never allocate state data, and every state, command and
    // animation method then does nothing.
    if (colorState.isEmpty() && imageSetRange.isEmpty() && !attrBoolOf(*this, "has-view-states")) return nullptr;
    ensureStateData();
    // All four looks start out equal, with an empty state name; equal names in shownLook and
    // targetLook mean that no morph is in progress.
    mStateData->baseLook = CViewStateLook{CString(), colorState, imageSetRange};
    mStateData->shownLook = mStateData->baseLook;
    mStateData->targetLook = mStateData->baseLook;
    mStateData->nextLook = mStateData->baseLook;
    return nullptr;
}

CError* CViewBaseState::initChilds() {
    if (CError* err = CViewBasePlacement::initChilds()) return traceError(err, getFullName());
    // States set before the children existed are applied now.
    if (CError* err = applyStates(false)) return traceError(err, getFullName());
    return nullptr;
}

// --- states ---

void CViewBaseState::ensureStateData() {
    if (mStateData == nullptr) mStateData = new CViewStateData;
}

// Each attribute the state lists, including duration and morph-duration, gets the view's current
// text as its default, or empty text when the view lacks it. Unsetting every state then restores
// it. Registering again overwrites the defaults with whatever the view holds at that time.
CError* CViewBaseState::registerState(const CString& name, CViewState* state) {
    ensureStateData();
    mStateData->stateObjects.findOrAdd(name)->value = state;
    CAttrMap values;
    if (CError* err = addViewState(state, values)) return traceError(err, getFullName());
    for (auto* n = values.first(); n != nullptr; n = CAttrMap::next(n)) {
        if (n->key.equals("state-name")) continue;
        CAttrValue* own = attrs().findValue(n->key);
        mStateData->defaultAttrs.findOrAdd(n->key)->value.setText(own != nullptr ? own->asText() : CString());
    }
    return nullptr;
}

void CViewBaseState::unregisterState(const CString& name) {
    if (mStateData != nullptr) mStateData->stateObjects.remove(name);
}

// out receives duration and morph-duration as reals (0 when absent or malformed), then the text of
// each name in state-attrs, empty when the state lacks it. A repeated name simply overwrites.
CError* CViewBaseState::addViewState(CViewState* state, CAttrMap& out) {
    out.clear();
    CStringList names;
    splitNames(attrTextOf(*state, "state-attrs"), names, false);
    // An empty text splits into one empty piece.
    if (names.count() == 0 || (names.count() == 1 && names[0].isEmpty()))
        return newError("@talstr_CViewBaseState_addViewState_NoStateAttrs The state-attrs attribute is empty in %1",
                        getFullName(), state->getFullName());
    out.findOrAdd("duration")->value.setReal(realAttr(*state, "duration"));
    out.findOrAdd("morph-duration")->value.setReal(realAttr(*state, "morph-duration"));
    for (int i = 0; i < names.count(); ++i) {
        const CString& name = names[i];
        // These names are rejected so that a state attribute cannot clobber the duration keys or
        // the bookkeeping names that applyStates reads.
        if (name.equals("full-name") || name.equals("state-attrs") || name.equals("state-name") ||
            name.equals("duration") || name.equals("morph-duration"))
            return newError(
                "@talstr_CViewBaseState_addViewState_ReservedStateName Reserved attribute name specified in state-attrs in %1",
                getFullName(), state->getFullName());
        CAttrValue* own = state->attrs().findValue(name);
        out.findOrAdd(name)->value.setText(own != nullptr ? own->asText() : CString());
    }
    return nullptr;
}

// names is space separated and empty pieces are skipped. Each name is stored once, so setting an
// already set state changes nothing but still re-applies.
CError* CViewBaseState::setState(const CString& names, bool isImmediate) {
    if (mStateData == nullptr || names.isEmpty()) return nullptr;
    CStringList list;
    splitNames(names, list, true);
    for (int i = 0; i < list.count(); ++i) mStateData->setStates.findOrAdd(list[i])->value = 1;
    if (CError* err = applyStates(isImmediate)) return traceError(err, getFullName());
    return nullptr;
}

CError* CViewBaseState::unsetState(const CString& names, bool isImmediate) {
    if (mStateData == nullptr || names.isEmpty()) return nullptr;
    CStringList list;
    splitNames(names, list, true);
    for (int i = 0; i < list.count(); ++i) mStateData->setStates.remove(list[i]);
    if (CError* err = applyStates(isImmediate)) return traceError(err, getFullName());
    return nullptr;
}

CError* CViewBaseState::toggleState(const CString& name, bool isImmediate) {
    if (mStateData == nullptr || name.isEmpty()) return nullptr;
    // Membership of the whole text is tested, and the opposite call is made with the same text.
    CError* err = mStateData->setStates.contains(name) ? unsetState(name, isImmediate) : setState(name, isImmediate);
    return err != nullptr ? traceError(err, getFullName()) : nullptr;
}

bool CViewBaseState::isStateSet(const CString& name) const {
    return mStateData != nullptr && mStateData->setStates.contains(name);
}

// The result is built from the defaults, then from each set state in the iteration order of
// setStates, with later states overriding earlier ones. The durations come from the last
// registered set state, or from the defaults when none is registered. Names without a registered
// object still join the state name but add no attributes.
CError* CViewBaseState::applyStates(bool isImmediate) {
    // Calls made before lifeStage() reaches 3 only keep their names in setStates, so a later call
    // picks them up.
    if (mStateData == nullptr || lifeStage() < 3) return nullptr;
    CViewStateData& data = *mStateData;
    CAttrMap merged;
    for (auto* n = data.defaultAttrs.first(); n != nullptr; n = CAttrMap::next(n))
        merged.findOrAdd(n->key)->value.copyTyped(n->value);
    double tweenDuration = 0.0, morphDuration = 0.0;
    if (CAttrValue* v = merged.findValue("duration")) tweenDuration = realFromText(v->asText());
    if (CAttrValue* v = merged.findValue("morph-duration")) morphDuration = realFromText(v->asText());

    CString fullName;
    CAttrMap values;
    for (auto* s = data.setStates.first(); s != nullptr; s = decltype(data.setStates)::next(s)) {
        if (!fullName.isEmpty()) fullName.append(" ");
        fullName.append(s->key);
        auto* object = data.stateObjects.find(s->key);
        if (object == nullptr) continue;
        if (CError* err = addViewState(object->value, values)) return traceError(err, getFullName());
        tweenDuration = values.findValue("duration")->asReal();
        morphDuration = values.findValue("morph-duration")->asReal();
        for (auto* n = values.first(); n != nullptr; n = CAttrMap::next(n)) {
            if (n->key.equals("duration") || n->key.equals("morph-duration")) continue;
            if (n->key.equals("color-state")) {
                const CString& text = n->value.asText();
                CAttrValue& mergedColor = merged.findOrAdd("color-state")->value;
                // A leading '/' replaces the colour state; otherwise the text is appended. For
                // example, merged "Button" with "Hover" gives "ButtonHover", while "/Alert" gives
                // "Alert".
                CString composed = text.length() > 0 && text.charAt(0) == '/' ? CString(text, 1, -1)
                                                                               : CString(mergedColor.asText()).append(text);
                mergedColor.setText(composed);
            } else {
                merged.findOrAdd(n->key)->value.copyTyped(n->value);
            }
        }
    }
    // Zero durations make both the tween span and the morph span zero, so the values jump straight
    // to their targets.
    if (isImmediate) tweenDuration = morphDuration = 0.0;

    // Fields not present in merged keep their shown values. The state name is always replaced with
    // the space-joined set names.
    CViewStateLook look = data.shownLook;
    look.stateName = fullName;
    bool lookChanged = false;
    for (auto* n = merged.first(); n != nullptr; n = CAttrMap::next(n)) {
        const CString text = n->value.asText();
        CError* err = nullptr;
        if (n->key.equals("color-state")) {
            look.colorState = text;
            lookChanged = true;
        } else if (n->key.equals("image-set-range")) {
            look.imageSetRange = text;
            lookChanged = true;
        } else {
            int tween = -1;
            for (int t = 0; t < 3; ++t)
                if (n->key.equals(kTweenNames[t])) tween = t;
            // opacity, width and height are animated through their tween slot; every other
            // attribute is written at once.
            err = tween >= 0 ? startTween(data.tweens[tween], n->key, text, tweenDuration) : setAttr(n->key, text, true);
        }
        if (err != nullptr) return traceError(err, getFullName());
        // setAttr and startTween can run other code that releases the state data; nothing more may
        // be read once that has happened.
        if (mStateData == nullptr) return nullptr;
    }
    if (lookChanged) {
        if (CError* err = startMorph(look, morphDuration)) return traceError(err, getFullName());
    }
    return nullptr;
}

// --- commands ---

void CViewBaseState::addCommand(const CString& event, CViewCommand* command) {
    // A command is stored at most once per event.
    ensureStateData();
    CArray<CViewCommand*>& list = mStateData->commandLists.findOrAdd(event)->value;
    for (CViewCommand* c : list)
        if (c == command) return;
    list.add(command);
}

// Only the first match is removed. Active runs are adjusted so that their next increment lands on
// the command that slid into the freed place. Example: for [A,B,C,D] running C at index 2,
// removing B gives index 1, and the next step reaches D at 2.
void CViewBaseState::removeCommand(const CString& event, CViewCommand* command) {
    if (mStateData == nullptr) return;
    auto* node = mStateData->commandLists.find(event);
    if (node == nullptr) return;
    CArray<CViewCommand*>& list = node->value;
    for (int i = 0; i < list.count(); ++i) {
        if (list[i] != command) continue;
        list.removeAt(i);
        for (CCommandRun* run = CViewWatch::sInnermost; run != nullptr; run = run->mOuter) {
            if (run->mView != this) continue;
            if (run->mCurrent == command) run->mCommandGone = true;
            if (i <= run->mIndex) --run->mIndex;   // the later commands moved down one place
        }
        break;
    }
    // An emptied list is dropped, so runCommand's contains() check fails quickly for that event.
    if (list.count() == 0) mStateData->commandLists.removeNode(node);
}

// The call does nothing when there is no command list for the event. A stack CCommandRun tracks
// the index and the current command so that removeCommand and the destructor can adjust or stop it
// while actions run.
CError* CViewBaseState::runCommand(const CString& event, CAttrMap* args) {
    if (mStateData == nullptr || !mStateData->commandLists.contains(event)) return nullptr;
    CCommandRun run(this);
    const CString fullName = getFullName();   // kept for the trace line of a view released meanwhile
    for (run.mIndex = 0;; ++run.mIndex) {
        // The list is looked up again each time: an action may have changed or removed it.
        if (run.mViewGone || mStateData == nullptr) return nullptr;
        auto* node = mStateData->commandLists.find(event);
        // The loop ends when the list is gone or the index has passed its end, including after
        // removals shortened it.
        if (node == nullptr || run.mIndex >= node->value.count()) return nullptr;
        run.mCurrent = node->value[run.mIndex];
        run.mCommandGone = false;
        CError* err = runOneCommand(run.mCurrent, event, args, run);
        if (err != nullptr) return traceError(err, fullName);
        if (run.mViewGone) return nullptr;
    }
}

// condition-state-set requires that state to be set, and condition-state-unset requires it to be
// unset. Either condition also skips the command while a tween or morph is running. The actions
// then run in a fixed order: run-event, set/unset/toggle-state, set-attr, toggle-attr and
// reset-shared-attr. The command stops early when run.stopped() reports after an action that can
// run other code.
CError* CViewBaseState::runOneCommand(CViewCommand* command, const CString& event, CAttrMap* args, CCommandRun& run) {
    CViewStateData& data = *mStateData;
    const bool animating = data.isTweening || data.isMorphing;
    const CString setCondition = attrTextOf(*command, "condition-state-set");
    if (!setCondition.isEmpty() && (!data.setStates.contains(setCondition) || animating)) return nullptr;
    const CString unsetCondition = attrTextOf(*command, "condition-state-unset");
    if (!unsetCondition.isEmpty() && (data.setStates.contains(unsetCondition) || animating)) return nullptr;

    if (!attrTextOf(*command, "run-event").isEmpty()) {
        if (CError* err = runEventAction(command, event, args, run)) return err;
        if (run.stopped()) return nullptr;
    }
    using StateAction = CError* (CViewBaseState::*)(const CString&, bool);
    const std::pair<const char*, StateAction> stateActions[] = {
        {"set-state", &CViewBaseState::setState},
        {"unset-state", &CViewBaseState::unsetState},
        {"toggle-state", &CViewBaseState::toggleState},
    };
    for (const auto& [attr, action] : stateActions) {
        const CString names = attrTextOf(*command, attr);
        if (names.isEmpty()) continue;
        // The state actions apply only when state-target resolves to a view of this class and are
        // skipped otherwise; unlike set-attr, they never fall back to this view. They always
        // animate, since isImmediate is false.
        auto* target = dynamic_cast<CViewBaseState*>(findObject(attrTextOf(*command, "state-target")));
        if (target != nullptr) {
            if (CError* err = (target->*action)(names, false)) return err;
            if (run.stopped()) return nullptr;
        }
    }
    const CString setName = attrTextOf(*command, "set-attr");
    if (!setName.isEmpty()) {
        CObject* target = findObject(attrTextOf(*command, "set-attr-target"));
        if (target == nullptr) target = this;
        if (CError* err = target->setAttr(setName, attrTextOf(*command, "set-attr-value"), true)) return err;
        if (run.stopped()) return nullptr;
    }
    const CString toggleName = attrTextOf(*command, "toggle-attr");
    if (!toggleName.isEmpty()) {
        CObject* target = findObject(attrTextOf(*command, "toggle-attr-target"));
        if (target == nullptr) target = this;
        CAttrValue* value = target->attrs().findValue(toggleName);
        // An absent or false value becomes 1 and anything true becomes 0.
        const bool wasSet = value != nullptr && value->asBool();
        if (CError* err = target->setIntAttr(toggleName, wasSet ? 0 : 1, true)) return err;
        if (run.stopped()) return nullptr;
    }
    const CString sharedPath = attrTextOf(*command, "reset-shared-attr");
    if (!sharedPath.isEmpty()) {
        // The shared attribute is reset to the text of its own def-value. A path that does not
        // resolve to a CSharedAttribute is ignored.
        if (auto* shared = dynamic_cast<CSharedAttribute*>(findObject(sharedPath))) {
            if (CError* err = shared->storeValue(attrTextOf(*shared, "def-value"))) return err;
        }
    }
    return nullptr;
}

// Each space-separated target gets a fresh map made from the param-data children of
// run-event-params, found relative to the command, plus popup-tag and any forwarded arguments
// copied with their types. Targets that are not found are logged and skipped. Bridged events are
// posted without a result; other events run at once and can stop the run.
CError* CViewBaseState::runEventAction(CViewCommand* command, const CString& event, CAttrMap* args, CCommandRun& run) {
    CStringList targets;
    splitNames(attrTextOf(*command, "run-event-target"), targets, true);
    const CString runEvent = attrTextOf(*command, "run-event");
    const CString paramsPath = attrTextOf(*command, "run-event-params");
    const CString forward = attrTextOf(*command, "run-event-forward-params");
    const bool bridged = attrBoolOf(*command, "is-run-event-bridged");
    for (int t = 0; t < targets.count(); ++t) {
        CObject* target = findObject(targets[t]);
        CAttrMap map;
        if (CObject* params = command->findObject(paramsPath)) {
            for (int c = 0; c < params->childCount(); ++c) {
                CObject* child = params->child(c);
                // One wrong child aborts the whole action, including the targets not yet reached.
                if (!child->tag().equals("ui:param-data"))
                    return newError("@talstr_CViewBaseState_runCommand_NoParamData Unexpected tag '%1', expected <param>.",
                                    getFullName(), child->tag());
                map.findOrAdd(attrTextOf(*child, "attr"))->value.setText(attrTextOf(*child, "value"));
            }
            const CString popupTag = attrTextOf(*params, "popup-tag");
            if (!popupTag.isEmpty()) map.findOrAdd("popup-tag")->value.setText(popupTag);
        }
        if (args != nullptr && !forward.isEmpty()) {
            CStringList names;
            splitNames(forward, names, true);
            for (int i = 0; i < names.count(); ++i)
                if (CAttrValue* v = args->findValue(names[i])) map.findOrAdd(names[i])->value.copyTyped(*v);
        }
        if (target == nullptr) {
            // snprintf truncates a long name to fit the buffer rather than overflowing it.
            char line[1024];
            std::snprintf(line, sizeof line, "Target not found: '%s' (command %s)", targets[t].narrowed().chars8(),
                          event.narrowed().chars8());
            const CString& viewName = getFullName();
            if (viewName.isEmpty()) {
                writeLog(line, true);
            } else {
                char full[1280];
                std::snprintf(full, sizeof full, "%s // %s", line, viewName.narrowed().chars8());
                writeLog(full, true);
            }
            continue;
        }
        if (bridged) {
            target->postBridgedEvent(getFullName(), runEvent, map);
        } else {
            if (CError* err = target->runEvent(runEvent, &map)) return err;
            if (run.stopped()) return nullptr;
        }
    }
    return nullptr;
}

// --- animations ---

double CViewBaseState::ease(double progress) noexcept {
    // Progress is clamped to 0..1. The half-sine gives 0 at 0, 0.5 at 0.5 and 1 at 1, with slow
    // ends.
    const double p = progress < 0.0 ? 0.0 : progress > 1.0 ? 1.0 : progress;
    return (std::sin(p * std::numbers::pi - std::numbers::pi / 2.0) + 1.0) * 0.5;
}

// When no morph is running, look becomes the target at once with fresh timing. Otherwise it waits
// in nextLook and follows once the current step ends. When the first update already finds nothing
// to morph, state-ready commands run now instead of subscribing to render events.
CError* CViewBaseState::startMorph(const CViewStateLook& look, double duration) {
    if (mStateData == nullptr) return nullptr;
    CViewStateData& data = *mStateData;
    const double now = getTime();
    if (data.shownLook.stateName == data.targetLook.stateName) {
        data.targetLook = look;
        data.morphStart = now;
        data.morphEnd = now + duration;
    }
    data.nextLook = look;
    data.morphDuration = duration;
    data.isMorphing = true;
    updateMorph();
    if (data.isMorphing) {
        subscribeRender();
        return nullptr;
    }
    if (CError* err = runStateReady()) return traceError(err, getFullName());
    return nullptr;
}

// A step counts as finished once the eased fraction passes 0.95. The shown look then takes the
// target, the target takes nextLook, and new timing starts. Morphing ends only on an update that
// finds the shown and target state names equal. Looks are compared by state name alone.
void CViewBaseState::updateMorph() {
    if (mStateData == nullptr) return;
    CViewStateData& data = *mStateData;
    if (data.shownLook.stateName == data.targetLook.stateName) {
        data.isMorphing = false;
    } else {
        const double now = getTime();
        const double span = data.morphEnd - data.morphStart;
        const double f = span <= 0.0 ? 1.0 : ease((now - data.morphStart) / span);
        data.morphFraction = f;
        if (f > 0.95) {
            data.shownLook = data.targetLook;
            data.targetLook = data.nextLook;
            data.morphStart = now;
            data.morphEnd = now + data.morphDuration;
            data.morphFraction = 0.0;
        }
    }
    invalidate();
}

// The start value is the view's current attribute text, and a trailing '%' on either side is
// stripped and remembered. When only one side is a percentage, the start jumps to the target
// rather than easing between units. Example: "40%" to "80%" eases from 40 to 80, while "100" to
// "50%" sets 50% directly.
CError* CViewBaseState::startTween(CViewStateTween& tween, const CString& name, const CString& target, double duration) {
    if (mStateData == nullptr) return nullptr;
    const double now = getTime();
    tween.attrName = name;
    tween.isDone = false;
    tween.startTime = now;
    tween.endTime = now + duration;
    CAttrValue* own = attrs().findValue(name);
    CString startText = own != nullptr ? own->asText() : CString();
    CString targetText = target;
    tween.isPercent = endsWithPercent(startText);
    tween.isTargetPercent = endsWithPercent(targetText);
    if (tween.isPercent) startText = CString(startText, 0, startText.length() - 1);
    if (tween.isTargetPercent) targetText = CString(targetText, 0, targetText.length() - 1);
    tween.startValue = realFromText(startText);
    tween.targetValue = realFromText(targetText);
    if (tween.isPercent != tween.isTargetPercent) {
        tween.startValue = tween.targetValue;
        tween.isPercent = tween.isTargetPercent;
    }
    // updateTweens recomputes the flag from all three slots, so it is set here only to be cleared
    // if nothing is still running.
    mStateData->isTweening = true;
    if (CError* err = updateTweens()) return traceError(err, getFullName());
    if (mStateData == nullptr) return nullptr;
    if (mStateData->isTweening) {
        subscribeRender();
        return nullptr;
    }
    if (CError* err = runStateReady()) return traceError(err, getFullName());
    return nullptr;
}

// The eased value is clamped between start and target. Once the time passes endTime, the value
// snaps to the target and the tween is marked done. That final value is still written once; later
// steps return early.
CError* CViewBaseState::stepTween(CViewStateTween& tween, bool& running) {
    if (tween.isDone) return nullptr;
    const double now = getTime();
    const double span = tween.endTime - tween.startTime;
    double value = span <= 0.0 ? tween.targetValue
                               : tween.startValue + (tween.targetValue - tween.startValue) * ease((now - tween.startTime) / span);
    // Kept between start and target in either direction, so that fades out and shrinks ease too.
    const double low = std::fmin(tween.startValue, tween.targetValue);
    const double high = std::fmax(tween.startValue, tween.targetValue);
    tween.value = std::fmin(std::fmax(value, low), high);
    if (now > tween.endTime) {
        tween.value = tween.targetValue;
        tween.isDone = true;
    } else {
        running = true;
    }
    CError* err = nullptr;
    if (tween.isPercent) {
        CString text;
        // The percentage is scaled by 10000 and rounded for formatFixedPoint with 4 digits, then
        // '%' is appended.
        formatFixedPoint(text, std::llround(tween.value * 10000.0), 4);
        err = setAttr(tween.attrName, text.append("%"), true);
    } else {
        err = setDoubleAttr(tween.attrName, tween.value, true);
    }
    return err != nullptr ? traceError(err, getFullName()) : nullptr;
}

CError* CViewBaseState::updateTweens() {
    if (mStateData == nullptr) return nullptr;
    // isTweening ends true only if some slot is still running. The loop stops at the first error,
    // and stops silently if a write released the state data.
    mStateData->isTweening = false;
    for (int t = 0; t < 3; ++t) {
        bool running = false;
        CError* err = stepTween(mStateData->tweens[t], running);
        if (mStateData == nullptr) return err;
        if (running) mStateData->isTweening = true;
        if (err != nullptr) return traceError(err, getFullName());
    }
    return nullptr;
}

CError* CViewBaseState::runStateReady() {
    if (CError* err = runCommand(CString("state-ready"), nullptr)) return traceError(err, getFullName());
    return nullptr;
}

// The window name is the "window" attribute of the root placement. Without a root, or with an
// empty name, no render subscription is made.
CString CViewBaseState::windowName() const {
    const CObject* rootView = rootPlacement();
    return rootView != nullptr ? attrTextOf(*rootView, "window") : CString();
}

void CViewBaseState::subscribeRender() {
    const CString window = windowName();
    if (!window.isEmpty()) listenObject(window, CString("render"), CString("timer"));
}

void CViewBaseState::unsubscribeRender() {
    const CString window = windowName();
    if (!window.isEmpty()) unlistenObject(window, CString("render"));
}

double CViewBaseState::getTime() { return 0.0; }

CError* CViewBaseState::onSetState(CAttrMap& args) {
    // A missing "state" argument is added as empty, and empty names make the call a no-op.
    const CString names = args.findOrAdd("state")->value.asText();
    if (CError* err = setState(names, false)) return traceError(err, getFullName());
    return nullptr;
}

CError* CViewBaseState::onUnsetState(CAttrMap& args) {
    const CString names = args.findOrAdd("state")->value.asText();
    if (CError* err = unsetState(names, false)) return traceError(err, getFullName());
    return nullptr;
}

// Each render tick advances whichever animations are active. Once neither is running, the
// state-ready commands run and the render subscription is dropped, unless those commands released
// the view.
CError* CViewBaseState::onTimer() {
    if (mStateData == nullptr) return nullptr;
    if (mStateData->isMorphing) updateMorph();
    if (mStateData->isTweening) {
        if (CError* err = updateTweens()) return traceError(err, getFullName());
        if (mStateData == nullptr) return nullptr;
    }
    if (mStateData->isMorphing || mStateData->isTweening) return nullptr;
    CCommandRun watch(this);
    if (CError* err = runStateReady()) return traceError(err, getFullName());
    if (!watch.mViewGone) unsubscribeRender();
    return nullptr;
}

} // namespace tal
