/* The GMime 3 side of bench_parse_mbox: splits an mbox and, per message,
 * decodes the Subject and address fields, the date, every text part to UTF-8
 * and every other leaf part to bytes in memory -- the same work the
 * interpreter does. Prints "messages=N seconds=S bytes=B" for the parsing
 * loop alone. Built by build-gmime-peer.sh.
 */
#include <gmime/gmime.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static gint64 total_bytes;

static void decode_part(GMimeObject *parent, GMimeObject *part, gpointer data)
{
	(void) parent;
	(void) data;
	if (GMIME_IS_TEXT_PART(part) && !g_mime_part_is_attachment(GMIME_PART(part))) {
		char *text = g_mime_text_part_get_text(GMIME_TEXT_PART(part));
		if (text) {
			total_bytes += (gint64) strlen(text);
			g_free(text);
		}
	} else if (GMIME_IS_PART(part)) {
		GMimeDataWrapper *content = g_mime_part_get_content(GMIME_PART(part));
		const char *name = g_mime_part_get_filename(GMIME_PART(part));
		if (name) total_bytes += (gint64) strlen(name);
		if (content) {
			GByteArray *bytes = g_byte_array_new();
			GMimeStream *mem = g_mime_stream_mem_new_with_byte_array(bytes);
			total_bytes += g_mime_data_wrapper_write_to_stream(content, mem);
			g_object_unref(mem); /* owns and frees the byte array */
		}
	}
}

static void add_list(InternetAddressList *list)
{
	if (!list) return;
	char *s = internet_address_list_to_string(list, NULL, FALSE);
	if (s) {
		total_bytes += (gint64) strlen(s);
		g_free(s);
	}
}

int main(int argc, char **argv)
{
	if (argc != 2) {
		fprintf(stderr, "usage: %s MBOX\n", argv[0]);
		return 2;
	}
	g_mime_init();
	int fd = open(argv[1], O_RDONLY);
	if (fd < 0) {
		perror(argv[1]);
		return 1;
	}
	struct timespec t0, t1;
	clock_gettime(CLOCK_MONOTONIC, &t0);
	GMimeStream *stream = g_mime_stream_fs_new(fd);
	GMimeParser *parser = g_mime_parser_new_with_stream(stream);
	g_mime_parser_set_format(parser, GMIME_FORMAT_MBOX);
	long count = 0;
	while (!g_mime_parser_eos(parser)) {
		GMimeMessage *msg = g_mime_parser_construct_message(parser, NULL);
		if (!msg) break;
		count++;
		const char *subject = g_mime_message_get_subject(msg);
		if (subject) total_bytes += (gint64) strlen(subject);
		add_list(g_mime_message_get_from(msg));
		add_list(g_mime_message_get_to(msg));
		add_list(g_mime_message_get_cc(msg));
		GDateTime *date = g_mime_message_get_date(msg);
		if (date) total_bytes += g_date_time_get_day_of_month(date);
		g_mime_message_foreach(msg, decode_part, NULL);
		g_object_unref(msg);
	}
	g_object_unref(parser);
	g_object_unref(stream);
	clock_gettime(CLOCK_MONOTONIC, &t1);
	double seconds = (double) (t1.tv_sec - t0.tv_sec) + (double) (t1.tv_nsec - t0.tv_nsec) / 1e9;
	printf("messages=%ld seconds=%.6f bytes=%lld\n", count, seconds, (long long) total_bytes);
	g_mime_shutdown();
	return 0;
}
