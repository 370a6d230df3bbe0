/*
 * Keeps the ramp evaluation of a running test current as samples arrive one at a time. Each sample
 * is stored, and each ramp gets a segment holding its running FitSums, fit points, flow models and
 * latest result. append assigns the sample to a segment, refreshes only the segment it closed and
 * the current one, and reports which results changed. evaluation gathers the stored results up to
 * lastRamp. Every result is produced by the same EvaluateRamp and FitFlowModels calls that
 * EvaluateRamps uses.
 */
#include "liverampevaluator.h"
#include "vectorstate.h"
#include <algorithm>

using namespace store;

namespace rheology {

LiveRampEvaluator::LiveRampEvaluator(const TestInfoRow &info)
{
    reset(info);
}

void LiveRampEvaluator::reset(const TestInfoRow &info)
{
    m_info = info;
    m_geometry = RampGeometry(info.bobRadius);
    m_samples.clear();
    m_segments.clear();
    m_lastRamp = 0;
    m_firstResultRamp = 0;
}

void LiveRampEvaluator::setInfo(const TestInfoRow &info)
{
    m_info = info;
    m_geometry = RampGeometry(info.bobRadius);
    // The flow models depend only on the points, so they are copied over rather than refitted
    // here.
    for (Segment &segment : m_segments)
        refresh(segment);
}

const TestResultRow &LiveRampEvaluator::closingOf(const Segment &segment) const
{
    // An open segment is closed by the newest sample, so its time, temperature and pH change with
    // every append.
    return segment.closed ? m_samples[segment.closingIndex] : m_samples.back();
}

void LiveRampEvaluator::refresh(Segment &segment)
{
    if (hasResult(segment)) {
        segment.result = EvaluateRamp(segment.rampNo, segment.sums, closingOf(segment), m_geometry);
        // EvaluateRamp leaves flowModels empty, so the segment's stored fit is copied in.
        segment.result.flowModels = segment.flowModels;
    }
}

bool LiveRampEvaluator::hasResults() const
{
    // The first result's ramp must still lie within lastRamp, which can fall if a later sample has
    // a lower RAMP_NO.
    return m_firstResultRamp != 0 && m_firstResultRamp <= m_lastRamp;
}

RampUpdate LiveRampEvaluator::append(const TestResultRow &sample)
{
    // Called at the start of each append, as EvaluateRamps does at the start of its pass.
    clearUpperVectorState();
    const int previousLastRamp = m_lastRamp;
    m_samples.push_back(sample);
    const size_t index = m_samples.size() - 1;
    const int ramp = rampIndexOf(sample.rampNo);

    // The sample goes to the ramp being collected unless its RAMP_NO is
    // higher; then that ramp is closed by this sample and a new one starts.
    Segment *closedNow = nullptr;
    if (m_segments.empty()) {
        m_segments.push_back({});
        // The first segment is at least ramp 1, as k starts at 1 in EvaluateRamps. A sample whose
        // ramp is not higher joins the current segment.
        m_segments.back().rampNo = std::max(1, ramp);
    } else if (ramp > m_segments.back().rampNo) {
        Segment &previous = m_segments.back();
        previous.closed = true;
        previous.closingIndex = index;
        m_segments.push_back({});
        m_segments.back().rampNo = ramp;
        // Taken after push_back, which may reallocate the vector and invalidate an earlier
        // reference.
        closedNow = &m_segments[m_segments.size() - 2];
    }
    Segment &current = m_segments.back();
    addFitPoint(current.sums, sample);
    if (isFitPoint(sample)) {
        current.points.push_back(flowPointOf(sample));
        if (hasResult(current))
            current.flowModels = FitFlowModels(current.points);
    }
    if (hasResult(current) && m_firstResultRamp == 0)
        m_firstResultRamp = current.rampNo;
    if (closedNow)
        refresh(*closedNow);
    refresh(current); // the new last sample closes it for now
    m_lastRamp = lastRampOf(sample.rampNo);

    RampUpdate update;
    update.lastRamp = m_lastRamp;
    update.anyResult = hasResults();
    if (!update.anyResult)
        return update;
    // Changed: the ramp closed now, the current ramp, and ramps that a rise
    // of the last ramp brought back into the evaluation (only on odd data).
    const int fromRamp = std::min(previousLastRamp + 1, closedNow ? closedNow->rampNo : current.rampNo);
    auto it = std::lower_bound(m_segments.begin(), m_segments.end(), fromRamp,
                               [](const Segment &s, int rampNo) { return s.rampNo < rampNo; });
    for (; it != m_segments.end() && it->rampNo <= m_lastRamp; ++it) {
        const bool touched = it->rampNo > previousLastRamp || &*it == closedNow || &*it == &current;
        if (touched && hasResult(*it))
            update.changed.append(it->result);
    }
    return update;
}

RampEvaluation LiveRampEvaluator::evaluation() const
{
    RampEvaluation evaluation;
    evaluation.lastRamp = m_lastRamp;
    for (const Segment &segment : m_segments) {
        if (segment.rampNo > m_lastRamp)
            break;
        if (hasResult(segment))
            evaluation.results.append(segment.result);
    }
    return evaluation;
}

} // namespace rheology
