// The entry of the sound module (see soundmodule.h).
#include "alert/pulsesoundoutput.h"
#include "alert/soundmodule.h"

extern "C" Q_DECL_EXPORT SoundOutput *mirelox_open_sound_output()
{
    // Handed over at once to the caller's unique_ptr; a C entry cannot return one itself.
    return new PulseSoundOutput();
}
