// Base images and image decoders. Internal entry points.
#pragma once

int InitBaseImageModule();
int EndBaseImageModule();
