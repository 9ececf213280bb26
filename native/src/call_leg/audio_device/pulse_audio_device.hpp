#pragma once
// The media engine's audio device module over the desktop's sound server: the default source
// records the microphone and the default sink plays the call, 10 ms at a time, each on a
// thread of its own. Made and dropped on the engine's worker thread.
#include <api/scoped_refptr.h>
#include <modules/audio_device/include/audio_device.h>

namespace halvoren::audio_device {

// Never null. If the sound server or its library is missing, Init() fails and the module
// reports no devices.
rtc::scoped_refptr<webrtc::AudioDeviceModule> create_pulse_audio_device();

}  // namespace halvoren::audio_device
