#pragma once
// Measurements of recorded or mixed sound for the sound tests: level, the fundamental of a pitched
// sound, and the strongest peaks of a spectrum.

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <numbers>
#include <vector>

namespace sound_measure {

inline double rms(const float* samples, size_t count) {
  double sum = 0;
  for (size_t i = 0; i < count; ++i) sum += static_cast<double>(samples[i]) * samples[i];
  return count ? std::sqrt(sum / static_cast<double>(count)) : 0;
}
inline double rms(const std::vector<float>& samples) {
  return rms(samples.data(), samples.size());
}
inline double decibels(double linear) {
  return 20 * std::log10(linear);
}

// The left channel of interleaved stereo.
inline std::vector<float> left(const std::vector<float>& stereo) {
  std::vector<float> mono(stereo.size() / 2);
  for (size_t i = 0; i < mono.size(); ++i) mono[i] = stereo[2 * i];
  return mono;
}

// The fundamental of a pitched sound between `low` and `high` Hz, by the normalised difference of the
// sound with itself one period later (small at the period, whatever the harmonics); 0 when nothing in
// the range repeats.
inline double fundamental(const float* x, size_t count, double rate, double low, double high) {
  const size_t shortest = static_cast<size_t>(rate / high), longest = static_cast<size_t>(rate / low);
  if (count < 2 * longest || shortest < 2) return 0;
  const size_t window = count - longest - 1;
  std::vector<double> d(longest + 2, 0.0);
  for (size_t lag = 1; lag <= longest + 1; ++lag) {
    double sum = 0;
    for (size_t i = 0; i < window; ++i) {
      const double diff = static_cast<double>(x[i]) - x[i + lag];
      sum += diff * diff;
    }
    d[lag] = sum;
  }
  // Each lag's difference against the mean of the shorter lags': the first clear dip is the period.
  std::vector<double> normalised(longest + 2, 1.0);
  double running = 0;
  for (size_t lag = 1; lag <= longest + 1; ++lag) {
    running += d[lag];
    normalised[lag] = running > 0 ? d[lag] * static_cast<double>(lag) / running : 1;
  }
  size_t best = 0;
  for (size_t lag = shortest; lag <= longest; ++lag) {
    if (normalised[lag] < 0.2 && normalised[lag] <= normalised[lag + 1]) {
      best = lag;
      break;
    }
  }
  if (best == 0) {
    best = shortest;
    for (size_t lag = shortest; lag <= longest; ++lag)
      if (normalised[lag] < normalised[best]) best = lag;
    if (normalised[best] > 0.5) return 0;
  }
  // Between the samples: the bottom of the parabola through the dip and its neighbours.
  const double a = normalised[best - 1], b = normalised[best], c = normalised[best + 1];
  const double shift = (a - 2 * b + c) != 0 ? 0.5 * (a - c) / (a - 2 * b + c) : 0;
  return rate / (static_cast<double>(best) + std::clamp(shift, -0.5, 0.5));
}

// The magnitude spectrum of `count` samples (a power of two; missing ones count as silence) through
// a Hann window: count / 2 bins of rate / count Hz each.
inline std::vector<double> spectrum(const float* x, size_t available, size_t count) {
  std::vector<std::complex<double>> a(count);
  for (size_t i = 0; i < count && i < available; ++i) {
    const double hann =
        0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(count));
    a[i] = hann * x[i];
  }
  // Iterative radix-2 FFT.
  for (size_t i = 1, j = 0; i < count; ++i) {
    size_t bit = count >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (size_t len = 2; len <= count; len <<= 1) {
    const std::complex<double> turn = std::polar(1.0, -2 * std::numbers::pi / static_cast<double>(len));
    for (size_t i = 0; i < count; i += len) {
      std::complex<double> w(1);
      for (size_t k = 0; k < len / 2; ++k) {
        const std::complex<double> u = a[i + k], v = a[i + k + len / 2] * w;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
        w *= turn;
      }
    }
  }
  std::vector<double> m(count / 2);
  for (size_t i = 0; i < m.size(); ++i) m[i] = std::abs(a[i]);
  return m;
}

struct Peak {
  double hertz, magnitude;
};

// The local maxima of the spectrum of `count` samples between `low` and `high` Hz, the strongest
// first, each placed between bins by the parabola through it.
inline std::vector<Peak> peaks(const float* x, size_t available, size_t count, double rate, double low,
                               double high) {
  const std::vector<double> m = spectrum(x, available, count);
  const double bin = rate / static_cast<double>(count);
  std::vector<Peak> out;
  for (size_t i = std::max<size_t>(1, static_cast<size_t>(low / bin));
       i + 1 < m.size() && static_cast<double>(i) * bin <= high; ++i) {
    if (m[i] <= m[i - 1] || m[i] < m[i + 1]) continue;
    // On a log scale the Hann window's peak is close to a parabola.
    const double l = std::log(m[i - 1] + 1e-12), c = std::log(m[i] + 1e-12), r = std::log(m[i + 1] + 1e-12);
    const double shift = (l - 2 * c + r) != 0 ? 0.5 * (l - r) / (l - 2 * c + r) : 0;
    out.push_back({(static_cast<double>(i) + shift) * bin, m[i]});
  }
  std::sort(out.begin(), out.end(), [](const Peak& p, const Peak& q) { return p.magnitude > q.magnitude; });
  return out;
}

// Where the sound's power lies: the power-weighted mean frequency of the spectrum, Hz.
inline double centroid(const float* x, size_t available, size_t count, double rate) {
  const std::vector<double> m = spectrum(x, available, count);
  double weighted = 0, total = 0;
  for (size_t i = 1; i < m.size(); ++i) {
    weighted += m[i] * m[i] * static_cast<double>(i);
    total += m[i] * m[i];
  }
  return total > 0 ? weighted / total * rate / static_cast<double>(count) : 0;
}

// The power of the spectrum between `low` and `high` Hz.
inline double band_power(const float* x, size_t available, size_t count, double rate, double low,
                         double high) {
  const std::vector<double> m = spectrum(x, available, count);
  const double bin = rate / static_cast<double>(count);
  double total = 0;
  for (size_t i = static_cast<size_t>(low / bin); i < m.size() && static_cast<double>(i) * bin <= high; ++i)
    total += m[i] * m[i];
  return total;
}

// How far `hertz` is from the nearest note of equal temperament on A = 440 Hz, in cents, and which
// note (MIDI number) that is.
struct Nearest {
  int pitch;
  double cents;
};
inline Nearest nearest_note(double hertz) {
  const double exact = 69 + 12 * std::log2(hertz / 440);
  const int pitch = static_cast<int>(std::lround(exact));
  return {pitch, 100 * (exact - pitch)};
}

}  // namespace sound_measure
