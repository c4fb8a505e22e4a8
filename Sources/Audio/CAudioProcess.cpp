/*
 * Runs a composite audio process. init turns its definition's sub-processes, links, link states
 * and bypass states into graph children, link specs and watched-parameter records. In each block,
 * update compares the watched states and the rehearsal flag with their last values; when anything
 * moved, it asks the link graph to rebuild. The graph calls back through createChild,
 * destroyChild, connect and disconnect, and its processing order becomes mSequence. process then
 * renders the composite's own inputs into the children's connections and runs mSequence in that
 * order.
 */
#include "Audio/CAudioProcess.h"

#include "Audio/CAudioGraphContext.h"
#include "Audio/CAudioProcessBypassStateDef.h"
#include "Audio/CAudioProcessDef.h"
#include "Audio/CAudioProcessLinkDef.h"
#include "Audio/CAudioProcessLinkStateDef.h"
#include "Core/CError.h"
#include "Core/Log.h"

namespace tal {

CAudioProcess::CAudioProcess() {
    // Marks the process as not a leaf, so addOutput on it routes output links through its output
    // sources, or passes port 0 straight through, instead of opening a connection of its own.
    setLeaf(false);
}

CAudioProcess::~CAudioProcess() {
    // createChild, destroyChild and prepareAsCopy keep at most one of process and kept set, so
    // deleting both frees a child's process whichever state it is in.
    for (int i = 0; i < mChildren.count(); ++i) {
        delete mChildren[i]->process;
        delete mChildren[i]->kept;
        delete mChildren[i];
    }
    for (int i = 0; i < mLinkStates.count(); ++i)
        delete mLinkStates[i];
    for (int i = 0; i < mBypassStates.count(); ++i)
        delete mBypassStates[i];
}

CError* CAudioProcess::init() {
    auto* def = dynamic_cast<CAudioProcessDef*>(definition());
    // The cast yields null both when no definition is set and when the definition is of another
    // class.
    if (def == nullptr)
        return newError("@talstr_CAudioProcess_init_ProcessDefClassInvalid Audio process def of invalid class supplied.",
                        namePrefix());
    mGraph.setPrefix(namePrefix());
    mGraph.setAutoLinks(def->isAutoLinks());
    for (int i = 0; i < def->subProcesses().count(); ++i) {
        CAudioProcessDefBase* sub = def->subProcesses()[i];
        // Prototype sub-definitions get no child entry.
        if (sub->isPrototype())
            continue;
        // addProcess fails on a duplicate short name, and that failure stops init with the
        // remaining sub-processes, links and states not entered.
        if (CError* err = addProcess(sub, sub->getShortName()))
            return traceError(err, namePrefix());
    }
    for (int i = 0; i < def->links().count(); ++i) {
        const CAudioProcessLinkDef& l = *def->links()[i];
        // Links are entered only after all children, copying names, ports, the state id and the
        // bypass state ids into a spec for the graph.
        CAudioLinkGraph::CLinkSpec spec;
        spec.source = l.sourceName();
        spec.sourcePort = l.sourcePort();
        spec.destination = l.destinationName();
        spec.destinationPort = l.destinationPort();
        spec.stateId = l.stateId();
        spec.bypassStateIds = l.bypassStateIds();
        mGraph.addLink(spec);
    }
    for (int i = 0; i < def->linkStates().count(); ++i)
        addLinkState(def->linkStates()[i]);
    for (int i = 0; i < def->bypassStates().count(); ++i)
        addBypassState(def->bypassStates()[i]);
    return nullptr;
}

CError* CAudioProcess::addProcess(CAudioProcessDefBase* definition, const CString& name) {
    // Entries are appended to mChildren only when addChild succeeds, so the graph's child index
    // and the position in mChildren stay the same.
    const int index = mGraph.addChild(name, definition->tag().equals("audio:modNode"), definition->isOutOfOrder(),
                                      definition->bypassStateId());
    if (index < 0)
        return newError("@talstr_CAudioProcess_addProcess_DupeName Duplicate audio process name '%1'.", namePrefix(),
                        name);
    CChildEntry* entry = new CChildEntry;
    // The full name joins the prefix and the short name with a dot: prefix "synth" and name "osc1"
    // give "synth.osc1".
    entry->fullName = CString(namePrefix()).append(".").append(name);
    entry->definition = definition;
    mChildren.add(entry);
    // The next update rebuilds the wiring, which gives the child its process when a link reaches
    // it.
    mRebuild = true;
    return nullptr;
}

void CAudioProcess::removeProcess(const CString& name) {
    const int index = mGraph.findChild(name);
    if (index < 0)
        return;
    // The child is disabled rather than erased, so the indexes of later children in the graph and
    // in mChildren stay matched.
    mGraph.disableChild(index);
    mRebuild = true;
}

CAudioProcessBase* CAudioProcess::childProcess(const CString& name) const noexcept {
    const int index = mGraph.findChild(name);
    // Null for an unknown name and also for a known child whose process is unlinked or kept.
    return index < 0 ? nullptr : mChildren[index]->process;
}

// --- states -----------------------------------------------------------------------------------

void CAudioProcess::addLinkState(CAudioProcessLinkStateDef* definition) {
    CLinkStateRecord* r = new CLinkStateRecord;
    r->groupIndex = groupIndex();
    r->definition = definition;
    // The parameter name is taken as a full name, as written.
    watchParam(definition->param(), r->values, &r->changeMask, false, false);
    mLinkStates.add(r);
    mRebuild = true;
}

void CAudioProcess::addBypassState(CAudioProcessBypassStateDef* definition) {
    CBypassStateRecord* r = new CBypassStateRecord;
    r->groupIndex = groupIndex();
    r->definition = definition;
    // The bypass parameter name is resolved against this process's prefix before it is watched.
    watchParam(CAudioProcessDefBaseInit::resolveParamName(definition->param(), namePrefix()), r->values,
               &r->changeMask, false, false);
    // Without an and-parameter, andValues stays null and andChangeMask stays 0, so only the main
    // parameter can trigger a rebuild.
    if (definition->hasAndParam())
        watchParam(CAudioProcessDefBaseInit::resolveParamName(definition->andParam(), namePrefix()), r->andValues,
                   &r->andChangeMask, false, false);
    mBypassStates.add(r);
    mRebuild = true;
}

bool CAudioProcess::updateLinkState(CLinkStateRecord& record) const {
    // Link states read element 0 whatever the element index.
    const double v = readParamValue(record.values, record.groupIndex, 0, CAudioProcessLinkStateDef::kNoState);
    const std::int32_t state = CAudioProcessLinkStateDef::stateOf(v);
    // lastValue starts at -99999, so the first call reports a change unless stateOf returns that
    // very value.
    if (state == record.lastValue)
        return false;
    record.lastValue = state;
    return true;
}

bool CAudioProcess::isBypassStateActive(const CBypassStateRecord& record, std::int32_t elementIndex) const {
    const double v = readParamValue(record.values, record.groupIndex, elementIndex, 0.0);
    // Without an and-parameter, the second value passed to isActive is 0.0.
    const double w = record.definition->hasAndParam()
                         ? readParamValue(record.andValues, record.groupIndex, elementIndex, 0.0)
                         : 0.0;
    return record.definition->isActive(v, w);
}

bool CAudioProcess::isBypassStateActive(std::int32_t id) const {
    if (mRehearsing)
        return false;   // the rehearsal runs every child
    for (int i = mBypassStates.count() - 1; i >= 0; --i)   // for a shared id the later state counts
        if (mBypassStates[i]->definition->id() == id)
            return isBypassStateActive(*mBypassStates[i], elementIndex());
    return false;
}

bool CAudioProcess::isStateGroupActive(std::int32_t id) const {
    // An id of -1 is not tied to any state group, so it is always active.
    if (id == -1)
        return true;
    // A group is active when any link state currently holds that value as its last state.
    for (int i = 0; i < mLinkStates.count(); ++i)
        if (mLinkStates[i]->lastValue == id)
            return true;
    return false;
}

// --- block loop -------------------------------------------------------------------------------

void CAudioProcess::update() {
    // Entering and leaving rehearsal both toggle the flag and force a rebuild, so the wiring
    // switches between every-child and bypass-driven.
    if (isRehearsal() != mRehearsing) {
        mRehearsing = !mRehearsing;
        mRebuild = true;
    }
    for (int i = 0; i < mLinkStates.count(); ++i)
        if (updateLinkState(*mLinkStates[i]))
            mRebuild = true;
    // A nonzero mask means a watched bypass parameter reported a change since the masks were last
    // cleared.
    for (int i = 0; i < mBypassStates.count(); ++i)
        if (mBypassStates[i]->changeMask != 0 || mBypassStates[i]->andChangeMask != 0)
            mRebuild = true;
    if (mRebuild) {
        // The flag is cleared before the rebuild, so anything that sets it again during the
        // rebuild survives until the next update.
        mRebuild = false;
        rebuild();
    }
}

void CAudioProcess::rebuild() {
    // This object serves the graph both as the state source it asks about bypass and state groups
    // and as the sink that creates, destroys and wires children.
    mGraph.rebuild(*this, *this);
    mSequence.clear();
    const CArray<int>& order = mGraph.processingOrder();
    // order holds child indexes; the graph has just run createChild for the children it wired, so
    // their process pointers are the ones placed here.
    for (int i = 0; i < order.count(); ++i)
        mSequence.add(mChildren[order[i]]->process);
}

void CAudioProcess::process() {
    // renderInputs forwards the input blocks into the children's connections, each with its own
    // use, before releaseInputs drops this process's references.
    renderInputs();
    releaseInputs();   // the children hold their own references
    for (int i = 0; i < mSequence.count(); ++i)
        mSequence[i]->process();
    if (mRehearsing)
        requestUpdate();   // the next block's wiring follows the bypass states again
}

void CAudioProcess::reset() {
    CAudioProcessBase::reset();
    // Only processes in the current sequence are reset; a kept process is restarted by createChild
    // when it returns.
    for (int i = 0; i < mSequence.count(); ++i)
        mSequence[i]->reset();
}

void CAudioProcess::restart() {
    CAudioProcessBase::restart();
    for (int i = 0; i < mSequence.count(); ++i)
        mSequence[i]->restart();
}

void CAudioProcess::disconnectAll() {
    // Linked children are disconnected first, then this process's own links and ports.
    for (int i = 0; i < mChildren.count(); ++i)
        if (mChildren[i]->process != nullptr)
            mChildren[i]->process->disconnectAll();
    CAudioProcessBase::disconnectAll();
}

// --- the rebuild's changes --------------------------------------------------------------------

CAudioProcessBase* CAudioProcess::makeChildProcess(const CChildEntry& e) {
    // A process without a context creates its children against one shared, default-constructed
    // context.
    static const CAudioGraphContext noContext;
    CAudioProcessBase* process = nullptr;
    // A creation failure is logged and its error deleted, and the process stays null, so
    // createChild reports failure to the graph.
    if (CError* err = e.definition->createProcess(&process, e.fullName, context() != nullptr ? *context() : noContext,
                                                  groupIndex(), elementIndex(), blockPool(), false, false)) {
        logError(err);
        delete err;
    }
    return process;
}

bool CAudioProcess::createChild(int child) {
    CChildEntry& e = *mChildren[child];
    if (e.kept != nullptr) {
        // A kept process is reused instead of making a new one, and restart makes its next block
        // behave as a new process's first block.
        e.process = e.kept;
        e.kept = nullptr;
        e.process->restart();   // back as a new process would start
        return true;
    }
    e.process = makeChildProcess(e);
    return e.process != nullptr;
}

void CAudioProcess::prepareAsCopy(int channels) {
    CAudioProcessBase::prepareAsCopy(channels);
    for (int i = 0; i < mChildren.count(); ++i) {
        CChildEntry& e = *mChildren[i];
        // Mod nodes never get a process here; every other child without one is made now and parked
        // in kept until its first link.
        if (e.process == nullptr && e.kept == nullptr && !e.definition->tag().equals("audio:modNode"))
            e.kept = makeChildProcess(e);
        // Whichever of process and kept is set gets prepared, so a child linked later also needs
        // no allocation.
        if (CAudioProcessBase* child = e.process != nullptr ? e.process : e.kept)
            child->prepareAsCopy(channels);
    }
}

void CAudioProcess::destroyChild(int child) {
    CChildEntry& e = *mChildren[child];
    if (e.process == nullptr)
        return;
    // The links to and from it went before; what it wires inside stays for its return.
    e.process->removeOutputs();
    // The process moves into kept, and createChild hands it back on the child's next link.
    e.kept = e.process;
    e.process = nullptr;
}

void CAudioProcess::connect(int source, int sourcePort, int destination, int destinationPort) {
    // kComposite as the source means this composite's input port sourcePort feeds the destination
    // child's port.
    if (source == CAudioLinkGraph::kComposite) {
        addInputLink(sourcePort, mChildren[destination]->process, destinationPort);
        return;
    }
    CAudioProcessBase* from = mChildren[source]->process;
    // kComposite as the destination makes the source child an output source, so it takes over this
    // composite's output links.
    if (destination == CAudioLinkGraph::kComposite)
        addOutputSource(from);
    else
        from->addOutput(mChildren[destination]->process, destinationPort, sourcePort);
}

void CAudioProcess::disconnect(int source, int sourcePort, int destination, int destinationPort) {
    if (source == CAudioLinkGraph::kComposite) {
        removeInputLink(sourcePort, mChildren[destination]->process, destinationPort);
        return;
    }
    CAudioProcessBase* from = mChildren[source]->process;
    if (destination == CAudioLinkGraph::kComposite)
        removeOutputSource(from);
    else
        from->removeOutput(mChildren[destination]->process, destinationPort, sourcePort);
}

bool CAudioProcess::appendQuiet(CArray<CAudioProcessBase*>& processes) noexcept {
    // A pending rebuild means the wiring may change, so the process is not counted as quiet.
    return !mRebuild && appendQuietWith(processes, mSequence);
}

} // namespace tal
