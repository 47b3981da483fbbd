/*
 * Sources are resampled to the output rate when created, and playing one links its halves into
 * lists indexed by side and gain. mix_block walks those lists from loudest to quietest, adds
 * table-scaled samples to the accumulators, then retires finished sources and clamps the sums into
 * the output bytes. Starting and stopping are requests held in flags, which the next block carries
 * out. Nothing here takes a lock, so calls that touch the same mixer or its sources must not
 * overlap.
 */
#include "platform/mixer.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

namespace
{
// Past this a position step could overflow within one block.
constexpr int max_rate = 1 << 24;
// With both limits a silent block advances by at most 2^24 * 2^16 * 2^20 = 2^60, which still fits
// the 64-bit position.
constexpr int max_frames = 1 << 20;

// Each row maps an unsigned sample byte to a signed value scaled by g/32, rounded toward zero.
// Bytes 127, 128 and 129 all give 0. At the top gain of 31, byte 255 gives 126 * 31 / 32 = 122 and
// byte 0 gives -123.
void build_gain_table(SoftwareMixer &m)
{
    for (int g = 0; g < gain_levels; g++) {
        for (int u = 0; u < 256; u++) {
            int s = u - 128;
            int v = 0;
            if (s == -128)
                v = -(127 * g / 32);
            else if (s > 0)
                v = (s - 1) * g / 32;
            else if (s < 0)
                v = -((-s - 1) * g / 32);
            m.gain_table[g][u] = (int16_t)v;
        }
    }
    m.gain_table_built = true;
}

// On mono output the second half is never linked, which matters because accumulator[1] is empty
// there.
int half_count(const AudioSource &s)
{
    return s.stereo ? 2 : 1;
}

// The list head is looked up through h.gain, so a half must be unlinked before its gain changes.
void unlink_half(SoftwareMixer &m, int side, SourceHalf &h)
{
    if (h.previous)
        h.previous->next = h.next;
    else if (m.lists[side][h.gain] == &h)
        m.lists[side][h.gain] = h.next;
    if (h.next)
        h.next->previous = h.previous;
    h.previous = h.next = nullptr;
}

void link_half(SoftwareMixer &m, int side, SourceHalf &h)
{
    h.previous = nullptr;
    h.next = m.lists[side][h.gain];
    if (h.next)
        h.next->previous = &h;
    m.lists[side][h.gain] = &h;
}

void unlink_source(AudioSource &s)
{
    for (int side = 0; side < half_count(s); side++)
        unlink_half(*s.mixer, side, s.half[side]);
}

void link_source(AudioSource &s)
{
    for (int side = 0; side < half_count(s); side++)
        link_half(*s.mixer, side, s.half[side]);
}

int clamp_gain(int64_t g)
{
    return g < 0 ? 0 : g > gain_levels - 1 ? gain_levels - 1 : (int)g;
}

// Full volume in the centre gives 32767 * 32767 >> 26 = 15 on the left and also 15 on the right.
// Pan -32768 gives 65535 * 32767 >> 26 = 31 on the left and 0 on the right.
void compute_gains(AudioSource &s)
{
    s.half[0].gain = clamp_gain((int64_t)(32767 - s.pan) * s.volume >> 26);
    s.half[1].gain = s.stereo ? clamp_gain((int64_t)s.volume * (s.pan + 32768) >> 26) : 0;
}

// The order is unlink, compute, link: the old gain finds the list to leave and the new one the
// list to join.
void regain(AudioSource &s)
{
    if (s.playing)
        unlink_source(s);
    compute_gains(s);
    if (s.playing)
        link_source(s);
}

// This chain holds stopped sources too, so destroy_mixer can reach those that are in no gain list.
void register_source(SoftwareMixer &m, AudioSource *s)
{
    s->mixer = &m;
    s->older = m.sources;
    s->newer = nullptr;
    if (m.sources)
        m.sources->newer = s;
    m.sources = s;
}

void unregister_source(AudioSource &s)
{
    if (s.newer)
        s.newer->older = s.older;
    else if (s.mixer && s.mixer->sources == &s)
        s.mixer->sources = s.older;
    if (s.older)
        s.older->newer = s.newer;
    s.older = s.newer = nullptr;
}

// Duplicates share one SampleData, and the last source to let go deletes it.
void release_data(SampleData *d)
{
    if (d && --d->references <= 0)
        delete d;
}

// The end of the data: a looping source goes on from the start, any other is finished.
void wrap_at_end(AudioSource &s, SourceHalf &h, int64_t end)
{
    if (s.loop) {
        // The remainder keeps the overshoot, so a loop stays in time even when a step passes the
        // end several times: with a length of 100, position 250.5 becomes 50.5.
        h.position %= end;
    } else {
        s.finished = true;
        h.position = 0;
    }
}

// Adds one half's samples for the block, first a tail at the old gain where a change is due, then
// the rest at the new gain. A half over the voice limit or a stopped source gets gain 0, so it
// ends through the same tail.
void mix_half(SoftwareMixer &m, SourceHalf &h, int side, bool audible)
{
    AudioSource &s = *h.source;
    const uint8_t *data = s.data->samples.data();
    const int64_t end = (int64_t)s.data->length << position_shift;
    // Playing at half the stored rate gives 32768, so each sample is heard for two frames.
    const int64_t step = ((int64_t)s.playback_rate << position_shift) / s.stored_rate;
    int32_t *acc = m.accumulator[side].data();
    const int gain = audible && !s.finished ? h.gain : 0;
    const int frames = m.frames;
    int f = 0;

    // A change of gain (or a restart) waits for the waveform to cross the
    // middle, so the step in level does not click.
    if (h.last_gain != 0 && (gain != h.last_gain || s.restart_pending)) {
        const int16_t *row = m.gain_table[h.last_gain];
        // The top bit tells which side of the middle value 128 the waveform is on; the tail ends
        // when it flips.
        const int top = data[h.position >> position_shift] & 0x80;
        while (f < frames) {
            uint8_t v = data[h.position >> position_shift];
            if ((v & 0x80) != top)
                break;
            acc[f++] += row[v];
            h.position += step;
            if (h.position >= end) {
                h.position = 0;
                if (!s.loop)
                    s.finished = true;
                break;
            }
        }
    }
    // Set even if no crossing was found, so the old gain lasts at most to the end of this block.
    h.last_gain = gain;
    if (s.restart_pending)
        h.position = 0;
    if (s.finished || f >= frames)
        return;
    if (gain > 0) {
        const int16_t *row = m.gain_table[gain];
        for (; f < frames; f++) {
            acc[f] += row[data[h.position >> position_shift]];
            h.position += step;
            if (h.position >= end) {
                wrap_at_end(s, h, end);
                if (s.finished)
                    break;
            }
        }
    } else {
        // Silent halves keep their place in time without touching the samples.
        h.position += (int64_t)(frames - f) * step;
        if (h.position >= end)
            wrap_at_end(s, h, end);
    }
}

// Runs after both sides are mixed, because both halves read restart_pending. Walking the left
// lists is enough, as a playing source always has its left half linked.
void retire_finished(SoftwareMixer &m)
{
    for (int g = 0; g < gain_levels; g++) {
        for (SourceHalf *h = m.lists[0][g], *next; h; h = next) {
            // Read first, since unlink_source clears the link.
            next = h->next;
            AudioSource &s = *h->source;
            s.restart_pending = false;
            // The right half takes the left's position, so the two sides cannot drift apart.
            s.half[1].position = s.half[0].position;
            if (s.finished) {
                s.finished = false;
                s.playing = false;
                unlink_source(s);
            }
        }
    }
}

void write_output(SoftwareMixer &m)
{
    const int channels = m.stereo ? 2 : 1;
    for (int f = 0; f < m.frames; f++) {
        for (int c = 0; c < channels; c++) {
            int v = m.accumulator[c][f];
            v = v < -128 ? -128 : v > 127 ? 127 : v;
            m.output[f * channels + c] = (uint8_t)(v + 128);
        }
    }
}
} // namespace

SoftwareMixer *create_mixer(int rate, int frames, bool stereo, int voice_limit)
{
    if (rate <= 0 || rate > max_rate || frames <= 0 || frames > max_frames)
        return nullptr;
    SoftwareMixer *m = new (std::nothrow) SoftwareMixer{};
    if (!m)
        return nullptr;
    try {
        // 128 is silence in unsigned 8-bit output.
        m->output.assign((size_t)frames * (stereo ? 2 : 1), 128);
        m->accumulator[0].assign(frames, 0);
        if (stereo)
            m->accumulator[1].assign(frames, 0);
    } catch (const std::bad_alloc &) {
        delete m;
        return nullptr;
    }
    m->rate = rate;
    m->frames = frames;
    m->stereo = stereo;
    m->voice_limit = voice_limit < 0 ? 0 : voice_limit;
    return m;
}

void destroy_mixer(SoftwareMixer *m)
{
    if (!m)
        return;
    // Sources outlive the mixer; a null mixer tells mixer_free_source to leave the vanished lists
    // alone.
    for (AudioSource *s = m->sources; s; s = s->older) {
        s->mixer = nullptr;
        s->playing = false;
    }
    delete m;
}

void mix_block(SoftwareMixer &m)
{
    for (int c = 0; c < (m.stereo ? 2 : 1); c++)
        std::fill(m.accumulator[c].begin(), m.accumulator[c].end(), 0);
    int budget = m.voice_limit;
    // Loudest first, so the voice limit silences the quietest halves.
    for (int g = gain_levels - 1; g >= 0; g--) {
        SourceHalf *left = m.lists[0][g];
        SourceHalf *right = m.stereo ? m.lists[1][g] : nullptr;
        while (left || right) {
            // The two lists advance side by side but independently, so a pair need not belong to
            // one source.
            SourceHalf *pair[2] = {left, right};
            for (int side = 0; side < 2; side++) {
                if (!pair[side])
                    continue;
                // The budget counts halves, not sources: with a limit of 3, two centred stereo
                // sources have four halves and one goes silent. Gain 0 uses up no budget.
                bool audible = budget > 0 && g >= 1;
                if (audible)
                    budget--;
                mix_half(m, *pair[side], side, audible);
            }
            left = left ? left->next : nullptr;
            right = right ? right->next : nullptr;
        }
    }
    retire_finished(m);
    write_output(m);
}

AudioSource *mixer_create_source(SoftwareMixer &m, int count, const uint8_t *samples, int rate)
{
    if (count <= 0 || !samples || rate < 0)
        return nullptr;
    // A rate of 0 means the samples are already at the output rate. Otherwise 11025 samples at
    // 22050 become 22050 at 44100.
    int64_t length = rate == 0 ? count : (int64_t)count * m.rate / rate;
    if (length <= 0 || length > INT_MAX)
        return nullptr;
    AudioSource *s = new (std::nothrow) AudioSource{};
    SampleData *d = new (std::nothrow) SampleData{};
    if (!s || !d) {
        delete s;
        delete d;
        return nullptr;
    }
    try {
        d->samples.resize(length);
    } catch (const std::bad_alloc &) {
        delete s;
        delete d;
        return nullptr;
    }
    d->references = 1;
    d->length = (int)length;
    // Resampled to the output rate once, by whole steps: no interpolation.
    int64_t in = 0, remainder = 0;
    for (int64_t i = 0; i < length; i++) {
        d->samples[i] = samples[in];
        // The remainder carries the fraction of an input step, so in equals i * count / length and
        // stays below count. Two samples stretched to four are read as 0, 0, 1, 1.
        remainder += count;
        in += remainder / length;
        remainder %= length;
    }
    if (!m.gain_table_built)
        build_gain_table(m);
    s->data = d;
    s->stored_rate = m.rate;
    s->playback_rate = m.rate;
    s->volume = 32767;
    // Mono output pins the pan hard left, so the single half can reach gain 31 instead of 15.
    s->pan = m.stereo ? 0 : -32768;
    s->stereo = m.stereo;
    s->half[0].source = s->half[1].source = s;
    compute_gains(*s);
    register_source(m, s);
    return s;
}

// The copy shares the sample memory, so mixer_write on either source changes both. It starts
// stopped, at position 0.
AudioSource *mixer_duplicate_source(AudioSource &from)
{
    if (!from.mixer)
        return nullptr;
    AudioSource *s = new (std::nothrow) AudioSource{};
    if (!s)
        return nullptr;
    s->data = from.data;
    s->data->references++;
    s->stored_rate = from.stored_rate;
    s->playback_rate = from.playback_rate;
    s->volume = from.volume;
    s->pan = from.pan;
    s->loop = from.loop;
    s->stereo = from.stereo;
    s->half[0].source = s->half[1].source = s;
    compute_gains(*s);
    register_source(*from.mixer, s);
    return s;
}

void mixer_free_source(AudioSource *s)
{
    if (!s)
        return;
    if (s->mixer) {
        if (s->playing)
            unlink_source(*s);
        unregister_source(*s);
    }
    release_data(s->data);
    delete s;
}

void mixer_play(AudioSource &s)
{
    if (!s.mixer)
        return;
    s.finished = false;
    // A source already playing stays linked, as linking it twice would corrupt the list; mix_half
    // moves it back to the start. Clearing finished also cancels a stop not yet carried out.
    s.restart_pending = true;
    if (!s.playing) {
        s.playing = true;
        link_source(s);
    }
}

// The source stays linked and counts as playing until the next mix_block retires it.
void mixer_stop(AudioSource &s)
{
    if (s.playing)
        s.finished = true;
}

void mixer_set_rate(AudioSource &s, int rate)
{
    // Rate 0 holds the position still; the upper limit keeps the step in range.
    s.playback_rate = rate < 0 ? 0 : rate > max_rate ? max_rate : rate;
}

void mixer_set_volume(AudioSource &s, int volume)
{
    if (!s.mixer)
        return;
    s.volume = volume < 0 ? 0 : volume > 32767 ? 32767 : volume;
    regain(s);
}

void mixer_set_pan(AudioSource &s, int pan)
{
    if (!s.mixer)
        return;
    s.pan = !s.stereo ? -32768 : pan < -32768 ? -32768 : pan > 32767 ? 32767 : pan;
    regain(s);
}

void mixer_set_loop(AudioSource &s, bool loop)
{
    s.loop = loop;
}

// Counts samples at the output rate, not those originally passed in.
int mixer_position(const AudioSource &s)
{
    if (!s.playing || s.restart_pending)
        return 0;
    return (int)(s.half[0].position >> position_shift);
}

// Treats the data as a ring and copies without resampling. With length 100, writing 250 samples at
// 10 skips 150 and moves to 160, which wraps to 60; 40 samples go there and 60 at the start.
void mixer_write(AudioSource &s, int count, const uint8_t *samples, int position)
{
    if (count <= 0 || !samples)
        return;
    const int length = s.data->length;
    int64_t at = position;
    // Only the newest samples fit; the older ones would be overwritten anyway.
    if (count > length) {
        samples += count - length;
        at += count - length;
        count = length;
    }
    at %= length;
    if (at < 0)
        at += length;
    int first = (int)std::min<int64_t>(count, length - at);
    memcpy(s.data->samples.data() + at, samples, first);
    memcpy(s.data->samples.data(), samples + first, count - first);
}

// 100 ms gives 6400 / 1000 = 6 blocks; 10 ms rounds down to 0 and is raised to 1, and 500 ms or
// more gives 32.
int mixahead_blocks(int milliseconds)
{
    int64_t blocks = (int64_t)milliseconds * 64 / 1000;
    return blocks < 1 ? 1 : blocks > 32 ? 32 : (int)blocks;
}
