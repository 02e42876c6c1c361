/*
 * Gives the abstract notifier base its virtual destructor, out of line.
 */
#include "notify/notifier.h"

Notifier::~Notifier() = default;
