/*
 * Switches UI objects between states driven by UI parameter values. After its children are set up
 * it collects every "ui:state-data" node below it into one default state and any number of
 * conditional states; each state names a tag for the target objects and attribute values per
 * target path. Conditions read parameters registered with the switch under their bridge's full
 * name (or kSimpleValue), and a dynamic ui-param child is created for any bridge not yet
 * registered. Each parameter change re-evaluates all conditions: every state that holds is applied
 * in registration order, or the default state when none holds.
 */
#include "UI/CStateSwitch.h"

#include "Core/CError.h"
#include "Core/CStringList.h"
#include "Core/Log.h"
#include "Core/NumberText.h"
#include "UI/CParamBridge.h"
#include "UI/CUIParam.h"

#include <cmath>
#include <string>

namespace tal {

// Key used in the parameter map and in conditions for a parameter without a bridge; also the
// default bridge name when "is-simple-value" is set and no "bridge" is given.
const char* const CStateSwitch::kSimpleValue = "*simple-value*";

namespace {

void splitAt(const CString& text, std::uint32_t separator, bool skipEmpty, CStringList& out) {
    text.split(out, separator, skipEmpty, true);
}

// Attribute names that control state-data nodes themselves; registerState refuses them in
// state-attrs.
bool isReservedName(const CString& name) {
    for (const char* reserved : {"full-name", "if", "state-attrs", "state-tag", "state-target"})
        if (name.equals(reserved))
            return true;
    return false;
}

// Whether object is ancestor or the object itself.
bool isSameOrAncestor(const CObject* ancestor, const CObject* object) {
    for (const CObject* o = object; o != nullptr; o = o->parent())
        if (o == ancestor)
            return true;
    return false;
}

} // namespace

CObject* CStateSwitch::create() { return new CStateSwitch(); }

void CStateSwitch::initScheme(CObjectScheme* scheme) { CObject::initScheme(scheme); }

CStateSwitch::~CStateSwitch() {
    // The switch owns the target references and the conditional states; mDefaultState is a member
    // and is not deleted here.
    for (int i = mTargets.count() - 1; i >= 0; --i)
        delete mTargets[i];
    for (int i = mStates.count() - 1; i >= 0; --i)
        delete mStates[i];
}

CUIParam* CStateSwitch::findParam(const CString& key) const {
    const auto* node = mParams.find(key);
    return node != nullptr ? node->value : nullptr;
}

CError* CStateSwitch::initChilds() {
    if (CError* error = CObject::initChilds())
        return traceError(error, getFullName());
    CStringList paths;
    // Each space-separated path in "target" becomes a required reference to an object whose tag a
    // state can replace.
    splitAt(getTextAttr("target"), ' ', true, paths);
    for (int i = 0; i < paths.count(); ++i) {
        auto* target = new CTarget<CObject>;
        target->init(this, paths[i], CString(), nullptr, CString());
        target->isRequired = true;
        mTargets.add(target);
    }
    // mDefaultBridge must be set before registerState, because buildExpression uses it for
    // comparisons written without a name.
    mDefaultBridge = getTextAttr("bridge");
    if (mDefaultBridge.isEmpty() && getBoolAttr("is-simple-value"))
        mDefaultBridge = CString(kSimpleValue);
    // The walk starts at the switch itself, so state-data nodes anywhere below it are registered,
    // including ones nested inside other state-data nodes.
    if (CError* error = registerState(this))
        return traceError(error, getFullName());
    // Forced, because the life stage is still at most 3 here and applyStates would otherwise do
    // nothing, leaving no initial state applied.
    if (CError* error = applyStates(true))
        return traceError(error, getFullName());
    return nullptr;
}

void CStateSwitch::onUIParamRegistered(CUIParam* param) {
    // Keyed by the bridge's full name, matching the names buildExpression stores in conditions; a
    // later parameter with the same key replaces the earlier one in the map.
    const CString key = param->bridge() != nullptr ? param->bridge()->getFullName() : CString(kSimpleValue);
    mParams.findOrAdd(key)->value = param;
}

CError* CStateSwitch::onUIParamChanged(CUIParam*, std::int32_t, std::int32_t) {
    // Any change of any registered parameter re-evaluates every state, whichever parameter or
    // elements changed.
    return traceError(applyStates(false), getFullName());
}

CError* CStateSwitch::registerState(CObject* node) {
    // Nodes other than state-data only pass the walk on to their children.
    if (!node->tag().equals("ui:state-data")) {
        for (int i = 0; i < node->childCount(); ++i)
            if (CError* error = registerState(node->child(i)))
                return traceError(error, getFullName());
        return nullptr;
    }
    // Each name in state-attrs names an attribute of the state-data node itself whose text is
    // copied into the state; a listed attribute the node lacks is copied as empty text.
    const CString condition = node->getTextAttr("if");
    const CString stateTag = node->getTextAttr("state-tag");
    const CString stateTarget = node->getTextAttr("state-target");
    CStringList names;
    const CString& attrs = node->getTextAttr("state-attrs");
    if (!attrs.isEmpty())
        splitAt(attrs, ' ', false, names);
    // A node with neither a tag nor listed attributes would have no effect, so it is refused.
    if (names.count() == 0 && stateTag.isEmpty())
        return newError("@talstr_CStateSwitch_registerState_NoStateAttrs Both state-attrs and state-tag are empty in %1",
                        getFullName(), node->getFullName());
    CAttrMap values;
    for (int i = 0; i < names.count(); ++i) {
        if (isReservedName(names[i]))
            return newError(
                "@talstr_CStateSwitch_registerState_ReservedStateName Reserved attribute name specified in state-attrs in %1",
                getFullName(), node->getFullName());
        CAttrValue* own = node->attrs().findValue(names[i]);
        values.findOrAdd(names[i].narrowed().chars8())->value.setText(own != nullptr ? own->asText() : CString());
    }
    // A node without "if" adds to the default state: several such nodes merge, a later tag
    // replaces an earlier one, and a later value replaces an earlier one for the same target and
    // name.
    CSwitchState* state = &mDefaultState;
    if (!condition.isEmpty()) {
        state = new CSwitchState;
        mStates.add(state);
        if (CError* error = buildExpression(condition, state->condition))
            return traceError(error, getFullName());
    }
    if (!stateTag.isEmpty())
        state->stateTag = stateTag;
    // Values are grouped under the state-target text as written; applyState splits it into paths
    // only when the state is applied.
    CAttrMap& target = state->attrsByTarget.findOrAdd(stateTarget)->value;
    for (auto* value = values.first(); value != nullptr; value = CAttrMap::next(value))
        target.findOrAdd(value->key.narrowed().chars8())->value.copyTyped(value->value);
    // Children of a state-data node are registered too, each as its own state.
    for (int i = 0; i < node->childCount(); ++i)
        if (CError* error = registerState(node->child(i)))
            return traceError(error, getFullName());
    return nullptr;
}

// Parses an "if" text: '|' separates alternative groups, '&' separates comparisons that must all
// hold, and each comparison is "name=values" or just "values" for the default bridge. Example:
// "gain[2]!=1 3 | 0" gives one group comparing element offset 2 of gain's parameter against {1,
// 3}, negated, and another comparing the default bridge against {0}.
CError* CStateSwitch::buildExpression(const CString& text, CArray<CSwitchCondGroup*>& condition) {
    CStringList groups;
    splitAt(text, '|', true, groups);
    if (groups.count() == 0)
        return newError("@talstr_CStateSwitch_buildExpression_CondGroupsEmpty Condition group list cannot be empty: '%1'",
                        getFullName(), text);
    for (int g = 0; g < groups.count(); ++g) {
        auto* group = new CSwitchCondGroup;
        condition.add(group);
        CStringList comparisons;
        splitAt(groups[g], '&', true, comparisons);
        if (comparisons.count() == 0)
            return newError("@talstr_CStateSwitch_buildExpression_CondsEmpty Condition list cannot be empty: '%1'",
                            getFullName(), groups[g]);
        for (int c = 0; c < comparisons.count(); ++c) {
            auto* cond = new CSwitchCond;
            group->conds.add(cond);
            CStringList sides;
            splitAt(comparisons[c], '=', true, sides);
            CString name, values;
            // A comparison with two '=' signs, such as "a=1=2", gives three sides and is refused.
            if (sides.count() == 2) {
                name = sides[0].trim();
                values = sides[1].trim();
            } else if (sides.count() == 1) {
                if (mDefaultBridge.isEmpty())
                    return newError("@talstr_CStateSwitch_buildExpression_NoDefBridge Default bridge name is not set.",
                                    getFullName());
                name = mDefaultBridge;
                values = sides[0].trim();
            } else {
                return newError("@talstr_CStateSwitch_buildExpression_BadSyntax Invalid 'if' attribute syntax.",
                                getFullName());
            }
            // A trailing '!' on the name and a leading '!' on the values both just set negate, so
            // writing both still negates once.
            if (!name.isEmpty() && name.charAt(name.length() - 1) == '!') {
                cond->negate = true;
                CString shorter;
                shorter.appendSub(name, 0, name.length() - 1);
                name = shorter.trim();
            }
            // Only the first '[' and the next ']' after it count; a name with '[' but no closing
            // ']' is kept whole.
            const int open = name.findChar('[');
            const int close = open >= 0 ? name.findChar(']', open + 1) : -1;
            if (open >= 0 && close >= 0) {
                CString index, before;
                index.appendSub(name, open + 1, close - open - 1);
                cond->elementOffset = parseInt(index, 0);
                before.appendSub(name, 0, open);
                name = before.trim();
            }
            if (!values.isEmpty() && values.charAt(0) == '!') {
                cond->negate = true;
                CString rest;
                rest.appendSub(values, 1, values.length() - 1);
                values = rest.trim();
            }
            // A bridge named by a path is kept by its full name, the key of the parameter map.
            if (!name.equals(kSimpleValue)) {
                // A name that does not resolve to a CParamBridge fails the whole expression.
                CParamBridge* bridge = nullptr;
                if (CError* error = findObjectChecked(bridge, name))
                    return traceError(error, getFullName());
                name = bridge->getFullName();
            }
            cond->bridgeName = name;
            CStringList pieces;
            // Values are space-separated integers: " 1 3 " gives {1, 3}.
            splitAt(values, ' ', true, pieces);
            if (pieces.count() == 0)
                return newError("@talstr_CStateSwitch_buildExpression_ValuesEmpty Value list cannot be empty: '%1'",
                                getFullName(), comparisons[c]);
            for (int v = 0; v < pieces.count(); ++v) {
                // A '!' is accepted only before the whole list: "1 !3" is refused.
                if (pieces[v].charAt(0) == '!')
                    return newError(
                        "@talstr_CStateSwitch_buildExpression_NotNotAllowed The '!' sign is only allowed before the list of values: '%1'",
                        getFullName(), values);
                bool ok = false;
                cond->values.add(parseInt(pieces[v], 0, &ok));
                if (!ok)
                    return newError("@talstr_CStateSwitch_buildExpression_InvalidValue Invalid integer value '%1'",
                                    getFullName(), pieces[v]);
            }
            // Makes sure a parameter for this bridge exists, so evaluate can read it.
            if (!name.equals(kSimpleValue))
                if (CError* error = ensureBridgeParam(name))
                    return traceError(error, getFullName());
        }
    }
    return nullptr;
}

// Creates a dynamic ui-param child bound to the named bridge, with the expression text below as
// its element and the switch's own "group-selector" copied.
CError* CStateSwitch::ensureBridgeParam(const CString& fullName) {
    // A bridge that already has a registered parameter needs no new child.
    if (mParams.contains(fullName))
        return nullptr;
    CParamBridge* bridge = nullptr;
    if (CError* error = findObjectChecked(bridge, fullName))
        return traceError(error, getFullName());
    CAttrMap initial;
    initial.findOrAdd("bridge")->value.setText(bridge->getFullName());
    initial.findOrAdd("element")->value.setText(CString("{*/^ element}"));
    initial.findOrAdd("group-selector")->value.setText(getTextAttr("group-selector"));
    CUIParam* param = nullptr;
    // The description's template "ui:ui-param" when there is one, else the plain tag.
    if (CError* error = createChild(param, CString("ui:ui-param"), CString("ui-param-dynamic"), false, &initial, nullptr))
        return traceError(error, getFullName());
    return nullptr;
}

// Rounds half away from zero: 2.5 gives 3, -2.5 gives -3, -2.4 gives -2.
std::int32_t CStateSwitch::nearestInt(double v) noexcept {
    return std::int32_t(v >= 0.0 ? std::floor(v + 0.5) : -std::floor(0.5 - v));
}

// True when any group holds; a group holds when all its comparisons do. A comparison holds when
// the rounded first component of its parameter's plain value is in its list, inverted by negate:
// with values {1, 3} negated, a plain value of 2.6 rounds to 3, is listed, and the comparison
// fails.
bool CStateSwitch::evaluate(const CArray<CSwitchCondGroup*>& condition) {
    for (int g = 0; g < condition.count(); ++g) {
        const CSwitchCondGroup& group = *condition[g];
        bool holds = true;
        for (int c = 0; c < group.conds.count() && holds; ++c) {
            const CSwitchCond& cond = *group.conds[c];
            CUIParam* param = findParam(cond.bridgeName);
            // A comparison whose parameter is not registered is logged and skipped, leaving the
            // group's result as it was, so it never makes a group fail.
            if (param == nullptr) {
                std::string line = "No UIParam for " + std::string(cond.bridgeName.narrowed().chars8());
                const CString fullName = getFullName();
                if (!fullName.isEmpty())
                    line += " // " + std::string(fullName.narrowed().chars8());
                writeLog(line.c_str(), true);
                continue;
            }
            CUIParamValue value;
            param->getPlainValue(value, cond.elementOffset, -1);
            const std::int32_t v = nearestInt(value[0]);
            bool listed = false;
            for (int i = 0; i < cond.values.count() && !listed; ++i)
                listed = cond.values[i] == v;
            holds = listed != cond.negate;
        }
        if (holds)
            return true;
    }
    return false;
}

CError* CStateSwitch::applyStates(bool force) {
    // At life stage 3 or below only a forced call applies states; parameter changes during setup
    // are ignored.
    if (lifeStage() <= 3 && !force)
        return nullptr;
    CArray<CSwitchState*> holding;
    // Every holding state is applied in registration order, so where two set the same attribute on
    // the same target the later one wins.
    for (int i = 0; i < mStates.count(); ++i)
        if (evaluate(mStates[i]->condition))
            holding.add(mStates[i]);
    // The default state applies only when no conditional state holds; it is never combined with
    // holding ones.
    if (holding.count() == 0)
        return traceError(applyState(mDefaultState), getFullName());
    for (int i = 0; i < holding.count(); ++i)
        if (CError* error = applyState(*holding[i]))
            return traceError(error, getFullName());
    return nullptr;
}

CError* CStateSwitch::applyState(CSwitchState& state) {
    // The tag goes first, so attribute values land on the objects the tag just recreated when the
    // paths name them.
    if (!state.stateTag.isEmpty())
        if (CError* error = applyStateTag(state.stateTag))
            return traceError(error, getFullName());
    for (auto* entry = state.attrsByTarget.first(); entry != nullptr; entry = state.attrsByTarget.next(entry)) {
        CStringList paths;
        // Each path is resolved at every application; a path that does not resolve fails with an
        // error.
        splitAt(entry->key, ' ', true, paths);
        for (int i = 0; i < paths.count(); ++i) {
            CObject* object = nullptr;
            if (CError* error = findObjectChecked(object, paths[i]))
                return traceError(error, getFullName());
            if (CError* error = object->setAttrs(entry->value, true))
                return traceError(error, getFullName());
        }
    }
    return nullptr;
}

CError* CStateSwitch::applyStateTag(const CString& tag) {
    // Reapplying the tag already in place would needlessly recreate the targets. An empty tag
    // never reaches here, so a state without a tag leaves the last created objects in place.
    if (tag == mAppliedStateTag)
        return nullptr;
    for (int i = 0; i < mTargets.count(); ++i) {
        CTarget<CObject>& target = *mTargets[i];
        CObject* object = target.resolve();
        if (object == nullptr)
            continue;   // logged by the reference; nothing to replace
        // Releasing an object that holds the switch would destroy the running switch.
        if (isSameOrAncestor(object, this))
            return newError("@talstr_CStateSwitch_applyStateTag_TargetHoldsSwitch A state tag cannot replace '%1', which holds the switch.",
                            getFullName(), object->getFullName());
        // Parent and short name are taken before release, which may destroy the object.
        CObject* parent = object->parent();
        const CString name = object->getShortName();
        object->release();
        CObject* made = nullptr;
        // The template of that name when there is one, else the plain tag.
        if (CError* error = parent->createChild(made, tag, name, false, nullptr, nullptr))
            return traceError(error, getFullName());
        // The reference now names the new object, so the next tag change replaces that one in
        // turn.
        target.init(this, made->getFullName(), CString(), nullptr, CString());
        target.isRequired = true;
    }
    // Recorded only after every target was replaced; after an error the next application tries all
    // targets again.
    mAppliedStateTag = tag;
    return nullptr;
}

} // namespace tal
