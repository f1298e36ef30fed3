# Build rules \
  that go on in the next line
CC ?= gcc
CFLAGS := -O2 -Wall
SOURCES = $(wildcard src/*.c)
OBJECTS = $(patsubst %.c,%.o,$(SOURCES))

.PHONY: all clean

all: app

app: $(OBJECTS)
	$(CC) $(CFLAGS) -o $@ $^

ifeq ($(DEBUG),1)
CFLAGS += -g
endif

clean:
	-rm -f $(OBJECTS) app
