/* A translation library for the tests: towards the driver it upper-cases ASCII letters, towards
 * the data source it lower-cases them. Option 99 makes it fail with a message, option 98 makes
 * it write one byte less than it read. */
#include <string.h>

#define EXPORT __attribute__((visibility("default")))

static int run(unsigned int option, void* in, int inLength, void* out, int outMax, int* outLength,
               unsigned char* message, short messageMax, short* messageLength, int upper) {
  const char* src = (const char*)in;
  char* dst = (char*)out;
  int n = inLength < outMax ? inLength : outMax;
  *messageLength = 0;
  if (option == 99) {
    const char text[] = "no translation today";
    short length = (short)(sizeof text - 1);
    if (length >= messageMax) length = (short)(messageMax - 1);
    memcpy(message, text, (size_t)length);
    message[length] = '\0';
    *messageLength = length;
    return 0;
  }
  for (int i = 0; i < n; ++i) {
    char c = src[i];
    if (upper && c >= 'a' && c <= 'z') c = (char)(c - 32);
    if (!upper && c >= 'A' && c <= 'Z') c = (char)(c + 32);
    dst[i] = c;
  }
  *outLength = option == 98 ? n - 1 : n;
  return 1;
}

EXPORT int SQLDataSourceToDriver(unsigned int option, short sqlType, void* in, int inLength,
                                 void* out, int outMax, int* outLength, unsigned char* message,
                                 short messageMax, short* messageLength) {
  (void)sqlType;
  return run(option, in, inLength, out, outMax, outLength, message, messageMax, messageLength, 1);
}

EXPORT int SQLDriverToDataSource(unsigned int option, short sqlType, void* in, int inLength,
                                 void* out, int outMax, int* outLength, unsigned char* message,
                                 short messageMax, short* messageLength) {
  (void)sqlType;
  return run(option, in, inLength, out, outMax, outLength, message, messageMax, messageLength, 0);
}
