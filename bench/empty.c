/* The floor for starting a program: does nothing, statically linked. */
int main(void)
{
    return 0;
}
